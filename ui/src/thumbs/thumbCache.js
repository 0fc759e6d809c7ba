// The thumbnail cache: each image's thumbnail kept as a JPEG file in the cache folder, named after
// the hash of the image's path.
import { readCachedJpeg, saveCachedJpeg } from '../media/cache.js';
import { thumbnailFileName } from './rules.js';

/** A new object URL over the cached thumbnail of `path`, or null when it is not cached. */
export const readCachedThumbnail = (path) => readCachedJpeg(thumbnailFileName(path), 'Error reading cached thumbnail:');

/** Stores the thumbnail (a JPEG Blob) of `path`; a failure is logged and changes nothing else. */
export const saveCachedThumbnail = (path, thumbnail) =>
  saveCachedJpeg(thumbnailFileName(path), thumbnail, 'Error saving cached thumbnail:');
