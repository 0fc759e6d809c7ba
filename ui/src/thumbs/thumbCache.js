// The thumbnail cache: each image's thumbnail kept as a JPEG file in the cache folder, named after
// the hash of the image's path.
import { fs } from '../native/services.js';
import { plain } from '../core/state.js';
import { cacheFilePath } from '../media/cache.js';
import { thumbnailFileName } from './rules.js';

export const thumbnailPathFor = (path) => cacheFilePath(thumbnailFileName(path));

/** A new object URL over the cached thumbnail of `path`, or null when it is not cached. */
export async function readCachedThumbnail(path) {
  if (!plain.cacheFolder) return null;
  try {
    const file = thumbnailPathFor(path);
    if (!(await fs.exists(file))) return null;
    const bytes = await fs.readFile(file);
    return URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }));
  } catch (error) {
    console.error('Error reading cached thumbnail:', error);
    return null;
  }
}

/** Stores the thumbnail (a JPEG Blob) of `path`; a failure is logged and changes nothing else. */
export async function saveCachedThumbnail(path, thumbnail) {
  if (!plain.cacheFolder) return;
  try {
    await fs.writeFile(thumbnailPathFor(path), new Uint8Array(await thumbnail.arrayBuffer()));
  } catch (error) {
    console.error('Error saving cached thumbnail:', error);
  }
}
