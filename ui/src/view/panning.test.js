import { beforeEach, describe, expect, it } from 'vitest';
import { resetState, state } from '../core/state.js';
import { continuePan, endPan, startPan } from './panning.js';

const at = (clientX, clientY) => ({ clientX, clientY });

describe('drag panning', () => {
  beforeEach(() => resetState());

  it.each([
    [1, false],
    [0.5, false],
    [1.25, true],
  ])('a mouse-down at zoom %d starts a pan: %s', (zoom, pans) => {
    state.zoom = zoom;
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
