import { beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchEvent, setTransport } from '../native/channel.js';
import { resetState, state } from '../shell/state.js';
import { toggleFullscreen, watchFullscreen } from './fullscreen.js';

let windowIsFullscreen;
let failSet;
const calls = [];

beforeEach(() => {
  resetState();
  calls.length = 0;
  windowIsFullscreen = false;
  failSet = false;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  setTransport({
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === 'plugin:window|set_fullscreen') {
        if (failSet) throw new Error('the window manager refused');
        windowIsFullscreen = args.value;
        return null;
      }
      if (cmd === 'plugin:window|is_fullscreen') return windowIsFullscreen;
      return 1;
    },
  });
});

describe('fullscreen', () => {
  it('asks the window for the flipped state', async () => {
    await toggleFullscreen();
    expect(state.fullscreenActive).toBe(true);
    expect(calls).toContainEqual(['plugin:window|set_fullscreen', { value: true }]);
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
