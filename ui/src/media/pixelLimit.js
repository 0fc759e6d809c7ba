// The largest picture the viewer decodes, as the native side has it (files/pixel_limit.h): a frame
// claiming more pixels (a decompression bomb, or a real picture too large to hold) is refused from
// its declared size, before any pixel is decoded, in the native side's words.

export const MAX_FRAME_PIXELS = 200_000_000;

/** The name of the refusal's error, which keeps it apart from a picture that fails to decode. */
export const PIXEL_LIMIT_ERROR = 'PixelLimitError';

/** null when a frame of `width` x `height` pixels may be decoded, else the refusal (an Error). */
export function frameSizeRefusal(width, height) {
  // Compared without multiplying, as the native side does.
  if (!(width > 0 && height > 0) || height <= Math.floor(MAX_FRAME_PIXELS / width)) return null;
  const refusal = new Error(`the picture measures ${width} x ${height} pixels, more than the ${MAX_FRAME_PIXELS / 1_000_000} megapixels the viewer decodes`);
  refusal.name = PIXEL_LIMIT_ERROR;
  return refusal;
}
