// Why making a thumbnail can fail, as the console and the callers read it.
export const THUMBNAIL_FAILURES = Object.freeze({
  decode: 'Could not load image',
  context: 'Could not get canvas context',
  encode: 'Could not create blob',
});

/** A size the JPEG encoder makes something of (a side of 0 yields nothing). */
export const canEncode = ({ width, height }) => width > 0 && height > 0;
