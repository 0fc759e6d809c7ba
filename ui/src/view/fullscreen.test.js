import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { dispatchEvent } from '../native/channel.js';
import { resetState, state } from '../core/state.js';
import { toggleFullscreen, watchFullscreen } from './fullscreen.js';

let windowIsFullscreen;
let failSet;
let shell;

beforeEach(() => {
  resetState();
  windowIsFullscreen = false;
  failSet = false;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({
    answers: {
      'plugin:window|set_fullscreen': (args) => {
        if (failSet) throw new Error('the window manager refused');
        windowIsFullscreen = args.value;
        return null;
      },
      'plugin:window|is_fullscreen': () => windowIsFullscreen,
    },
  });
});
afterEach(removeFakeShell);

describe('fullscreen', () => {
  it('asks the window for the flipped state', async () => {
    await toggleFullscreen();
    expect(state.fullscreenActive).toBe(true);
    expect(shell.calls).toContainEqual({ cmd: 'plugin:window|set_fullscreen', args: { value: true } });
    await toggleFullscreen();
    expect(state.fullscreenActive).toBe(false);
    expect(windowIsFullscreen).toBe(false);
  });

  it('follows the real state when the window refuses', async () => {
    failSet = true;
    await toggleFullscreen();
    expect(state.fullscreenActive).toBe(false);
    expect(console.error).toHaveBeenCalled();
  });

  it('follows the window manager changing it', async () => {
    await watchFullscreen();
    dispatchEvent('window-fullscreen', true);
    expect(state.fullscreenActive).toBe(true);
    dispatchEvent('window-fullscreen', false);
    expect(state.fullscreenActive).toBe(false);
  });
});
