// The numbers of the thumbnails: their size rule, their JPEG quality and their cache file names.
import { pathHashName } from '../media/pathHash.js';

export const THUMBNAIL_EDGE = 300;
export const THUMBNAIL_QUALITY = 0.8;
// Raised whenever what a cached thumbnail holds changes, so that files made before are never shown:
// v3 holds colours converted to sRGB.
export const THUMBNAIL_CACHE_VERSION = 'v3';

/**
 * The thumbnail's size for a picture of w x h: the longest edge brought down to 300 px (rounded to
 * the nearest pixel, halves up), never enlarged. A very thin picture can get a side of 0.
 */
export function thumbnailSizeFor(width, height) {
  if (width > height && width > THUMBNAIL_EDGE) {
    return { width: THUMBNAIL_EDGE, height: Math.round((height * THUMBNAIL_EDGE) / width) };
  }
  if (height >= width && height > THUMBNAIL_EDGE) {
    return { width: Math.round((width * THUMBNAIL_EDGE) / height), height: THUMBNAIL_EDGE };
  }
  return { width, height };
}

/** The thumbnail cache file's name for an image path, e.g. "thumb_v3_96354.jpg". */
export function thumbnailFileName(path) {
  return `thumb_${THUMBNAIL_CACHE_VERSION}_${pathHashName(path)}.jpg`;
}
