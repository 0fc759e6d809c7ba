import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../../tests/ui/deferred.js';
import { imageWrapper, resetState, state } from '../core/state.js';
import {
  AHEAD_SETTLE_MS, aheadRun, cancelAhead, dropAhead, movingOn, noteMove, pathsAhead, planAhead, takeAhead,
} from './ahead.js';

const images = (names) => names.map((name) => ({ name, path: `/p/${name}` }));
const TEN = images(Array.from({ length: 10 }, (_, i) => `${i}.jpg`));

/** A maker whose pictures the test settles: its calls are { path, box, run, signal, picture, facts }. */
function recordingMaker() {
  const calls = [];
  const make = vi.fn((path, box, run, signal) => {
    const call = { path, box, run, signal, picture: deferred(), facts: deferred() };
    calls.push(call);
    return { picture: call.picture.promise, facts: call.facts.promise };
  });
  return { make, calls };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.advanceTimersByTime(10 * AHEAD_SETTLE_MS); // the moves of the tests before have settled
  resetState();
  state.images = TEN;
  state.currentIndex = 4;
  dropAhead();
});
afterEach(() => {
  cancelAhead();
  dropAhead();
  vi.useRealTimers();
});

describe('the images made ahead', () => {
  it.each([
    ['forward in the middle', 4, 1, ['5.jpg', '6.jpg', '3.jpg']],
    ['back in the middle', 4, -1, ['3.jpg', '2.jpg', '5.jpg']],
    ['forward near the end', 8, 1, ['9.jpg', '7.jpg']],
    ['back at the start', 0, -1, ['1.jpg']],
    ['forward on the last', 9, 1, ['8.jpg']],
  ])('%s', (_, index, towards, names) => {
    expect(pathsAhead(TEN, index, towards)).toEqual(names.map((name) => `/p/${name}`));
  });

  it('leaves out the images the page shows otherwise (RAW, HEIC)', () => {
    const list = images(['a.jpg', 'b.nef', 'c.HEIC', 'd.png']);
    expect(pathsAhead(list, 0, 1)).toEqual([]);
    expect(pathsAhead(list, 1, 1)).toEqual(['/p/d.png', '/p/a.jpg']);
  });
});

describe('the pace of the moves', () => {
  it('is moving on while each move comes before the one ahead of it has settled', () => {
    noteMove(0, 1);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS + 1);
    noteMove(1, 2);
    expect(movingOn()).toBe(false); // a press after a pause
    vi.advanceTimersByTime(120); // a held key's press that came late
    noteMove(2, 3);
    expect(movingOn()).toBe(true);
  });
});

describe('planAhead', () => {
  it('makes the pictures once no navigation has come for the settle, in order, in a new run', async () => {
    const { make, calls } = recordingMaker();
    noteMove(3, 4);
    const before = aheadRun();
    planAhead(make);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS - 1);
    expect(make).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(calls.map((call) => call.path)).toEqual(['/p/5.jpg', '/p/6.jpg', '/p/3.jpg']);
    expect(new Set(calls.map((call) => call.run))).toEqual(new Set([aheadRun()]));
    expect(aheadRun()).toBeGreaterThan(before);
    expect(calls[0].box).toEqual({ width: innerWidth, height: innerHeight });
  });

  it('starts at once when the picture came after the settle', () => {
    const { make } = recordingMaker();
    noteMove(3, 4);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS + 300); // a slow load
    planAhead(make);
    vi.advanceTimersByTime(0);
    expect(make).toHaveBeenCalledTimes(3);
  });

  it('a held key, its loads overtaking each other every 20 ms, makes nothing ahead', () => {
    const { make } = recordingMaker();
    for (let index = 4; index < 9; index += 1) {
      noteMove(index, index + 1);
      cancelAhead(); // the load the move starts
      if (index % 2) planAhead(make); // some loads end with their picture shown
      vi.advanceTimersByTime(20);
    }
    cancelAhead();
    vi.advanceTimersByTime(10 * AHEAD_SETTLE_MS);
    expect(make).not.toHaveBeenCalled();
  });

  it('a picture made ahead is taken once, for a box it covers', async () => {
    const { make, calls } = recordingMaker();
    noteMove(3, 4);
    planAhead(make);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS);
    const box = calls[0].box;
    expect(takeAhead('/p/5.jpg', { width: box.width + 1, height: box.height })).toBeNull();
    const taken = takeAhead('/p/5.jpg', { width: box.width - 100, height: box.height });
    expect(await Promise.race([taken.picture, Promise.resolve('pending')])).toBe('pending');
    calls[0].picture.resolve({ blob: 'five' });
    expect(await taken.picture).toEqual({ blob: 'five' });
    expect(takeAhead('/p/5.jpg', box)).toBeNull();
    expect(takeAhead('/p/9.jpg', box)).toBeNull();
  });

  it('the next settle keeps what has come, asks again for what has not, and drops what is no longer near', async () => {
    const { make, calls } = recordingMaker();
    noteMove(3, 4);
    planAhead(make);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS);
    calls[0].picture.resolve({ blob: 'five' }); // 5 has come; 6 and 3 are under way
    await flush();
    noteMove(4, 5);
    state.currentIndex = 5;
    cancelAhead();
    expect(takeAhead('/p/5.jpg', calls[0].box)).not.toBeNull(); // the navigation shows it
    planAhead(make);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS);
    const second = calls.slice(3);
    // Around 5 going forward: 6 (under way: asked again in the new run), 7, and 4 behind.
    expect(second.map((call) => call.path)).toEqual(['/p/6.jpg', '/p/7.jpg', '/p/4.jpg']);
    expect(second.every((call) => call.run === aheadRun())).toBe(true);
    expect(calls[1].signal.aborted).toBe(true); // 6 of the old run
    expect(calls[2].signal.aborted).toBe(true); // 3, no longer near
  });

  it('another folder or another box drops everything made ahead, and the run moves on', () => {
    const { make, calls } = recordingMaker();
    noteMove(3, 4);
    planAhead(make);
    vi.advanceTimersByTime(AHEAD_SETTLE_MS);
    const run = aheadRun();
    dropAhead();
    expect(aheadRun()).toBeGreaterThan(run);
    expect(calls.every((call) => call.signal.aborted)).toBe(true);
    expect(takeAhead('/p/5.jpg', calls[0].box)).toBeNull();
  });
});

// Last in the file: the module keeps the time of the last resize, which each test's new clock would
// see as still to come.
describe('a resize', () => {
  it('a resize of the image area drops what was made for the old box and makes it again once the size settles', () => {
    let resized = null;
    vi.stubGlobal('ResizeObserver', class {
      constructor(callback) { resized = callback; }
      observe() {}
    });
    const area = { clientWidth: 1000, clientHeight: 748 };
    imageWrapper.value = area;
    try {
      const { make, calls } = recordingMaker();
      noteMove(3, 4);
      planAhead(make);
      vi.advanceTimersByTime(AHEAD_SETTLE_MS);
      expect(calls.map((call) => call.box)).toEqual(Array(3).fill({ width: 1000, height: 700 }));
      area.clientWidth = 900; // a drag of the window's edge: a box a frame
      resized();
      area.clientWidth = 800;
      vi.advanceTimersByTime(16);
      resized();
      expect(calls.slice(0, 3).every((call) => call.signal.aborted)).toBe(true);
      vi.advanceTimersByTime(AHEAD_SETTLE_MS - 1);
      expect(calls).toHaveLength(3);
      vi.advanceTimersByTime(1);
      expect(calls.slice(3).map((call) => call.box)).toEqual(Array(3).fill({ width: 800, height: 700 }));
    } finally {
      imageWrapper.value = null;
      vi.unstubAllGlobals();
    }
  });
});
