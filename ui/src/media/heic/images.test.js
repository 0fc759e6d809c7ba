// @vitest-environment node
// The images of a HEIF file as the HEIC converter's worker reads them, with the real libheif (its
// build that carries its own WebAssembly, which the page's worker fetches beside it).
import { beforeAll, describe, expect, it, vi } from 'vitest';
import createLibheif from 'libheif-js/libheif-wasm/libheif-bundle.mjs';
import { heifClaiming } from '../../../../tests/fixtures/heif.mjs';
import { PIXEL_LIMIT_ERROR } from '../pixelLimit.js';
import { readHeifImages } from './images.js';

let lib;

beforeAll(async () => {
  lib = await createLibheif();
});

describe('the images of a HEIF file', () => {
  it('are read with their declared size, nothing decoded', () => {
    const display = vi.spyOn(lib.HeifImage.prototype, 'display');
    const { images, free } = readHeifImages(lib, heifClaiming(8000, 6000));
    expect(images.map((image) => [image.get_width(), image.get_height()])).toEqual([[8000, 6000]]);
    free();
    expect(display).not.toHaveBeenCalled();
  });

  it.each([
    [20000, 10001],
    [15000, 15000],
    [65535, 65535],
  ])('are refused undecoded when one declares %i x %i pixels', (width, height) => {
    const display = vi.spyOn(lib.HeifImage.prototype, 'display');
    expect(() => readHeifImages(lib, heifClaiming(width, height))).toThrow(expect.objectContaining({
      name: PIXEL_LIMIT_ERROR,
      message: `the picture measures ${width} x ${height} pixels, more than the 200 megapixels the viewer decodes`,
    }));
    expect(display).not.toHaveBeenCalled();
  });
});
