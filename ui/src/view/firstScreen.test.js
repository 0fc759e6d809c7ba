import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../../tests/ui/deferred.js';
import { state } from '../core/state.js';
import { imageWrapper } from '../core/state.js';
import {
  FIRST_PICTURE_SETTLE_MS, endLaunchLoad, pictureSettled, reportKeysTaken, reportPageShown, watchFirstPicture,
} from './firstScreen.js';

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

describe('the watch for the launch picture', () => {
  let frames;
  let now;
  let postMessage;
  let decoded;
  let img;
  /** Runs the animation frames asked for so far, and lets their awaits go on. */
  async function runFrames(count = 1) {
    for (let i = 0; i < count; i += 1) {
      const due = frames.splice(0);
      for (const callback of due) callback(now);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
  beforeEach(() => {
    frames = [];
    now = 0;
    postMessage = vi.fn();
    window.webkit = { messageHandlers: { varloFirstScreen: { postMessage } } };
    vi.stubGlobal('requestAnimationFrame', (callback) => frames.push(callback));
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    decoded = deferred();
    img = document.createElement('img');
    img.className = 'main-image';
    img.decode = () => decoded.promise;
    Object.defineProperties(img, { complete: { value: true }, naturalWidth: { value: 4000 } });
    img.getAnimations = () => [];
    document.body.appendChild(img);
    imageWrapper.value = wrapper;
    Object.assign(state, { displayedPath: null, naturalSize: { width: 4000, height: 3000 }, fitMode: false, zoom: 0.3 });
  });
  afterEach(() => {
    img.remove();
    imageWrapper.value = null;
    delete window.webkit;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    Object.assign(state, { displayedPath: null, naturalSize: { width: 0, height: 0 }, zoom: 1 });
  });

  it('reports the picture once it is settled and decoded, and painted after that', async () => {
    const watched = watchFirstPicture('/p/a.jpg');
    await runFrames(3);
    state.displayedPath = '/p/a.jpg';
    await runFrames(3);
    expect(postMessage).not.toHaveBeenCalled(); // settled, but its pixels are not decoded yet
    decoded.resolve();
    await runFrames(3);
    await watched;
    expect(postMessage.mock.calls).toEqual([['picture']]);
  });

  it('counts no time before the launch file\'s load has ended, however slow the machine', async () => {
    watchFirstPicture('/p/a.jpg');
    now = 10 * FIRST_PICTURE_SETTLE_MS;
    await runFrames(3);
    expect(postMessage).not.toHaveBeenCalled();
    endLaunchLoad(); // the load ended without showing it
    await runFrames(1);
    expect(postMessage.mock.calls).toEqual([['no-picture']]);
  });

  it('gives up on a picture shown that never settles, a while after its load', async () => {
    state.displayedPath = '/p/a.jpg';
    state.zoom = 2; // zoomed before it settled
    watchFirstPicture('/p/a.jpg');
    endLaunchLoad();
    await runFrames(2);
    expect(postMessage).not.toHaveBeenCalled();
    now += FIRST_PICTURE_SETTLE_MS + 1;
    await runFrames(1);
    expect(postMessage.mock.calls).toEqual([['no-picture']]);
  });

  it('tells when the page takes the keys', () => {
    reportKeysTaken();
    expect(postMessage.mock.calls).toEqual([['keys']]);
  });
});
