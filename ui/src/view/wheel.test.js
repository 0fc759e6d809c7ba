import { beforeEach, describe, expect, it, vi } from 'vitest';
import { imageWrapper, plain, resetState, state } from '../core/state.js';

const { goNext, goPrev } = vi.hoisted(() => ({ goNext: vi.fn(), goPrev: vi.fn() }));
vi.mock('./navigation.js', () => ({ goNext, goPrev }));
vi.mock('../info/histogram.js', () => ({ updateHistogram: vi.fn() }));

const { wheelStep, zoomAbout, offsetFromPictureCentre, wheelHandler } = await import('./wheel.js');

const FRESH = { swipeAccumulator: 0, lastWheelTime: 0, swipeFired: false };

/** Runs [time, deltaX, deltaY] events through the swipe rule; returns the actions taken. */
function run(events, start = FRESH) {
  let swipe = start;
  return events.map(([time, deltaX, deltaY]) => {
    const step = wheelStep(swipe, { deltaX, deltaY }, time);
    swipe = step.swipe;
    return step.action;
  });
}

const every = (count, from, gap, deltaX, deltaY = 0) =>
  Array.from({ length: count }, (_, i) => [from + i * gap, deltaX, deltaY]);

describe('horizontal swipes', () => {
  it.each([
    ['five events of 30 reach 150: not enough', every(5, 1000, 20, 30), [null, null, null, null, null]],
    ['the sixth passes 150 and shows the next image', every(6, 1000, 20, 30), [null, null, null, null, null, 'next']],
    ['leftwards shows the previous image', every(6, 1000, 20, -30), [null, null, null, null, null, 'prev']],
    ['a fired swipe ignores further strong events', every(9, 1000, 20, 30), [null, null, null, null, null, 'next', null, null, null]],
    // The re-arming event counts: 7 + 5 x 30 passes 150.
    ['a gentle event re-arms it', [...every(6, 1000, 20, 30), [1120, 7, 0], ...every(6, 1140, 20, 30)],
      [null, null, null, null, null, 'next', null, null, null, null, null, 'next', null]],
    ['a pause of more than 150 ms re-arms it', [...every(6, 1000, 20, 30), ...every(6, 1251, 20, 30)],
      [null, null, null, null, null, 'next', null, null, null, null, null, 'next']],
    ['a pause of exactly 150 ms does not', [...every(6, 1000, 20, 30), ...every(3, 1250, 20, 30)],
      [null, null, null, null, null, 'next', null, null, null]],
    ['a pause empties the sum', [...every(4, 1000, 20, 30), ...every(5, 1300, 20, 30)],
      [null, null, null, null, null, null, null, null, null]],
    ['vertical events keep the window open', [...every(5, 1000, 20, 30), [1200, 0, 1], [1340, 40, 0]],
      [null, null, null, null, null, null, 'next']],
    ['deltaX 6 with deltaY 3 is no swipe but a zoom', [[1000, 6, 3]], ['zoom']],
    ['deltaX 5 with deltaY 0 does nothing', [[1000, 5, 0]], [null]],
    ['deltaY 2 does nothing', [[1000, 0, 2]], [null]],
    ['deltaY 2.5 zooms', [[1000, 0, 2.5]], ['zoom']],
  ])('%s', (_, events, actions) => {
    expect(run(events)).toEqual(actions);
  });

  it('keeps the sum after firing, so a re-armed swipe needs a full run again', () => {
    const { swipe } = wheelStep({ swipeAccumulator: 150, lastWheelTime: 1000, swipeFired: false }, { deltaX: 30, deltaY: 0 }, 1010);
    expect(swipe).toEqual({ swipeAccumulator: 180, lastWheelTime: 1010, swipeFired: true });
  });
});

describe('wheel zoom', () => {
  it.each([
    [1, 100, 0.8],
    [1, -100, 1.2],
    [2, 250, 1],
    [1, 600, 0.1], // negative factor: clamped to the smallest zoom
    [9, -100, 10],
    [0.1, 100, 0.1],
  ])('zoom %d with deltaY %d gives %d', (zoom, deltaY, expected) => {
    expect(zoomAbout({ zoom, panOffset: { x: 0, y: 0 } }, deltaY, { x: 0, y: 0 }).zoom).toBeCloseTo(expected, 10);
  });

  it('from 1 to 1.2 with the cursor 100 px right of the centre moves the offset to -20', () => {
    expect(zoomAbout({ zoom: 1, panOffset: { x: 0, y: 0 } }, -100, { x: 100, y: 0 }).panOffset.x).toBeCloseTo(-20, 10);
  });

  it.each([
    // image area box, cursor, zoom, pan, deltaY
    [{ left: 0, top: 0, width: 1200, height: 948 }, [700, 300], 1, { x: 0, y: 0 }, -100],
    [{ left: 280, top: 0, width: 920, height: 800 }, [300, 60], 0.3, { x: 40, y: -25 }, 150],
    [{ left: 0, top: 0, width: 1200, height: 948 }, [600, 48 + 450], 2, { x: -100, y: 80 }, -300],
  ])('keeps the picture point under the cursor in place (box %j, cursor %j)', (box, [cx, cy], zoom, panOffset, deltaY) => {
    // Where the picture's centre is drawn: the box centre across, the middle below the toolbar down.
    const centre = (pan) => ({ x: box.left + box.width / 2 + pan.x, y: box.top + 48 + (box.height - 48) / 2 + pan.y });
    const pictureAt = (view) => ({ x: (cx - centre(view.panOffset).x) / view.zoom, y: (cy - centre(view.panOffset).y) / view.zoom });
    const after = zoomAbout({ zoom, panOffset }, deltaY, offsetFromPictureCentre(box, cx, cy));
    expect(after.zoom).not.toBeCloseTo(zoom, 5);
    const before = pictureAt({ zoom, panOffset });
    expect(pictureAt(after).x).toBeCloseTo(before.x, 9);
    expect(pictureAt(after).y).toBeCloseTo(before.y, 9);
  });
});

describe('the main area wheel handler', () => {
  let time;
  let onWheel;
  const event = (deltaX, deltaY, clientX = 600, clientY = 498) => ({ deltaX, deltaY, clientX, clientY, preventDefault: vi.fn() });

  beforeEach(() => {
    resetState();
    goNext.mockClear();
    goPrev.mockClear();
    time = 5000;
    onWheel = wheelHandler(() => time);
    imageWrapper.value = { getBoundingClientRect: () => ({ left: 0, top: 0, width: 1200, height: 948 }) };
  });

  it('turns a swipe into one call of goNext and keeps its state in the shared record', () => {
    for (let i = 0; i < 8; i++) {
      time += 16;
      onWheel(event(40, 0));
    }
    expect(goNext).toHaveBeenCalledTimes(1);
    expect(goPrev).not.toHaveBeenCalled();
    expect(plain).toMatchObject({ swipeAccumulator: 160, lastWheelTime: 5128, swipeFired: true });
  });

  it('zooms about the cursor and cancels the default action of every event', () => {
    const wheel = event(0, -100, 700, 498);
    onWheel(wheel);
    expect(wheel.preventDefault).toHaveBeenCalled();
    expect(state.zoom).toBeCloseTo(1.2, 10);
    expect(state.panOffset.x).toBeCloseTo(-20, 10);
    expect(state.panOffset.y).toBeCloseTo(0, 10);
    const small = event(1, 1);
    onWheel(small);
    expect(small.preventDefault).toHaveBeenCalled();
  });

  it('does not zoom while the mosaic replaces the image area', () => {
    imageWrapper.value = null;
    onWheel(event(0, -100));
    expect(state.zoom).toBe(1);
  });
});
