import { beforeEach, describe, expect, it } from 'vitest';
import { imageWrapper, resetState, state } from '../core/state.js';
import { canPan, continuePan, endPan, startPan } from './panning.js';

const at = (clientX, clientY) => ({ clientX, clientY });
const AREA = { width: 1920, height: 1080 }; // 1032 px high below the toolbar

describe('when a drag pans', () => {
  it.each([
    // zoom, natural size, image area, pans
    [1, { width: 400, height: 300 }, AREA, false], // at natural size, inside the area
    [0.5, { width: 400, height: 300 }, AREA, false],
    [1.25, { width: 400, height: 300 }, AREA, true], // zoomed beyond natural size, whatever it covers
    [0.97, { width: 6000, height: 4000 }, AREA, true], // 5,820 px wide in a 1,920 px area
    [0.258, { width: 6000, height: 4000 }, AREA, false], // fitted: 1,548 x 1,032
    [1032 / 4000, { width: 6000, height: 4000 }, AREA, false], // fitted exactly, rounding aside
    [0.3, { width: 3000, height: 4000 }, AREA, true], // 900 wide but 1,200 high: taller than the space below the toolbar
    [0.5, { width: 3000, height: 2100 }, AREA, true], // 1,050 high: under the toolbar only
    [1, { width: 2000, height: 500 }, AREA, true], // wider at natural size
    [0.5, { width: 6000, height: 4000 }, null, false], // no image area (the mosaic is open)
    [0.5, { width: 6000, height: 4000 }, { width: 0, height: 0 }, false], // an area not laid out yet
    [2, { width: 400, height: 300 }, { width: 0, height: 0 }, true],
  ])('zoom %d, %j in %j: %s', (zoom, natural, area, pans) => {
    expect(canPan(zoom, natural, area)).toBe(pans);
  });
});

describe('drag panning', () => {
  beforeEach(() => {
    resetState();
    imageWrapper.value = { clientWidth: AREA.width, clientHeight: AREA.height };
    state.naturalSize = { width: 400, height: 300 };
  });

  it.each([
    [1, { width: 400, height: 300 }, false],
    [0.5, { width: 400, height: 300 }, false],
    [1.25, { width: 400, height: 300 }, true],
    [0.97, { width: 6000, height: 4000 }, true],
  ])('a mouse-down at zoom %d on %j starts a pan: %s', (zoom, natural, pans) => {
    Object.assign(state, { zoom, naturalSize: natural });
    startPan(at(100, 100));
    continuePan(at(150, 80));
    expect(state.isPanning).toBe(pans);
    expect(state.panOffset).toEqual(pans ? { x: 50, y: -20 } : { x: 0, y: 0 });
  });

  it('moves from the offset it started with, without bounds, until the mouse is released', () => {
    Object.assign(state, { zoom: 2, panOffset: { x: 10, y: 20 } });
    startPan(at(500, 400));
    expect(state.panStart).toEqual({ x: 490, y: 380 });
    continuePan(at(-5000, 9000));
    expect(state.panOffset).toEqual({ x: -5490, y: 8620 });
    endPan();
    continuePan(at(0, 0));
    expect(state.isPanning).toBe(false);
    expect(state.panOffset).toEqual({ x: -5490, y: 8620 });
  });
});
