import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { state } from '../core/state.js';
import { pictureSettled, reportPageShown } from './firstScreen.js';

// The image area of 1200 x 948 (900 below the toolbar) and a 4000 x 3000 picture: it settles at 0.3.
const wrapper = { clientWidth: 1200, clientHeight: 948 };
const loadedPicture = (extra = {}) => ({ complete: true, naturalWidth: 4000, getAnimations: () => [], ...extra });

describe('first picture', () => {
  beforeEach(() => {
    state.displayedPath = '/p/a.jpg';
    state.naturalSize = { width: 4000, height: 3000 };
    state.fitMode = false;
    state.zoom = 0.3;
  });
  afterEach(() => {
    state.displayedPath = null;
    state.naturalSize = { width: 0, height: 0 };
    state.zoom = 1;
  });

  it('is settled once the launch file is shown loaded, fitted and still', () => {
    expect(pictureSettled('/p/a.jpg', loadedPicture(), wrapper)).toBe(true);
  });

  it.each([
    ['another file is shown', () => { state.displayedPath = '/p/b.jpg'; }, loadedPicture()],
    ['the fit has not run yet', () => { state.zoom = 1; }, loadedPicture()],
    ['fit mode asks for another scale', () => { state.fitMode = true; state.zoom = 0.2; }, loadedPicture()],
    ['its size is not known yet', () => { state.naturalSize = { width: 0, height: 0 }; }, loadedPicture()],
    ['it is still loading', () => {}, loadedPicture({ complete: false })],
    ['the fit is still animating', () => {}, loadedPicture({ getAnimations: () => [{}] })],
  ])('is not settled while %s', (_, change, picture) => {
    change();
    expect(pictureSettled('/p/a.jpg', picture, wrapper)).toBe(false);
  });

  it('is not settled without a picture element or image area', () => {
    expect(pictureSettled('/p/a.jpg', null, wrapper)).toBe(false);
    expect(pictureSettled('/p/a.jpg', loadedPicture(), null)).toBe(false);
  });
});

describe('first frame', () => {
  afterEach(() => {
    delete window.webkit;
  });

  it('is reported once, two frames after the first call, to every caller', async () => {
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { varloFirstScreen: { postMessage } } };
    const first = reportPageShown();
    const second = reportPageShown();
    expect(postMessage).not.toHaveBeenCalled();
    await Promise.all([first, second]);
    await reportPageShown();
    expect(postMessage.mock.calls).toEqual([['page']]);
  });

  it('is not reported again when the copy of the first screen was the first frame', async () => {
    vi.resetModules();
    const fresh = await import('./firstScreen.js');
    const { PAGE_START } = await import('./pageStart.js');
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { varloFirstScreen: { postMessage } } };
    document.documentElement.setAttribute(PAGE_START.shownAttribute, '');
    try {
      await fresh.reportPageShown();
      expect(postMessage).not.toHaveBeenCalled();
    } finally {
      document.documentElement.removeAttribute(PAGE_START.shownAttribute);
    }
  });
});
