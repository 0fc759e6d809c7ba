// The hash that names cache files after an image's path, and the name of a HEIC image's conversion file.

/** h = h * 31 + c over the path's UTF-16 code units, wrapped to a signed 32-bit integer. */
export function pathHash(path) {
  let h = 0;
  for (let i = 0; i < path.length; i++) h = (Math.imul(h, 31) + path.charCodeAt(i)) | 0;
  return h;
}

/** The hash's absolute value in decimal, as cache file names use it (-2^31 gives "2147483648"). */
export function pathHashName(path) {
  return String(Math.abs(pathHash(path)));
}

// Raised whenever what a cached conversion holds changes, so that files made before are never shown
// nor made into thumbnails: v2 holds colours converted to sRGB (the files of v1 had no version).
export const CONVERSION_CACHE_VERSION = 'v2';

/** The conversion cache file's name for an image path, e.g. "conversion_v2_110168661.jpg". */
export function conversionFileName(path) {
  return `conversion_${CONVERSION_CACHE_VERSION}_${pathHashName(path)}.jpg`;
}
