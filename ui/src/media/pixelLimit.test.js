import { describe, expect, it } from 'vitest';
import { PIXEL_LIMIT_ERROR, frameSizeRefusal } from './pixelLimit.js';

describe('the pixel limit', () => {
  it.each([
    [20000, 10000, false],
    [1, 200_000_000, false],
    [0, 0, false], // no size declared: the decoder tells
    [20000, 10001, true],
    [1, 200_000_001, true],
    [2 ** 32, 2 ** 32, true], // would wrap to 0 where sizes are multiplied in 32 or 64 bits
  ])('%i x %i pixels: refused %s', (width, height, refused) => {
    const refusal = frameSizeRefusal(width, height);
    expect(refusal !== null).toBe(refused);
    if (refused) {
      expect(refusal.name).toBe(PIXEL_LIMIT_ERROR);
      expect(refusal.message).toBe(`the picture measures ${width} x ${height} pixels, more than the 200 megapixels the viewer decodes`);
    }
  });
});
