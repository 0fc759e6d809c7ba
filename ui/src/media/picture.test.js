import { describe, expect, it } from 'vitest';
import { needsFullResolution } from './picture.js';

describe('when the file itself replaces its screen picture', () => {
  const natural = { width: 6000, height: 4000 };
  const shown = { width: 1200, height: 800 };
  it.each([
    ['the fitted zoom', 0.2, 1, false],
    ['the fitted zoom, rounded up by a fraction of a pixel', 0.20012, 1, false],
    ['one zoom step in', 0.25, 1, true],
    ['the fitted zoom on a screen of two device pixels per pixel, whose picture has twice the pixels', 0.1, 2, false],
    ['a zoom below the fit', 0.1, 1, false],
  ])('%s', (_, zoom, ratio, needed) => {
    expect(needsFullResolution(zoom, natural, shown, ratio)).toBe(needed);
  });

  it('a picture smaller than its box is its own screen picture: any enlargement needs the file', () => {
    const small = { width: 200, height: 100 };
    expect(needsFullResolution(1, small, small, 1)).toBe(false);
    expect(needsFullResolution(6, small, small, 1)).toBe(true);
  });
});
