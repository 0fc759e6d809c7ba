// The cache folder shared by the HEIC conversions and the thumbnails, and the conversion cache:
// the JPEG made from a HEIC/HEIF image, kept under the cache version and the hash of the image's path.
import { fs, path as standardFolders } from '../native/services.js';
import { plain } from '../core/state.js';
import { conversionFileName } from './pathHash.js';

const CACHE_SUBFOLDER = '/com.varlo.viewer/heic-cache';

/** Sets `plain.cacheFolder` once and makes sure the folder exists; never fails to its caller. */
export async function initCacheFolder() {
  if (plain.cacheFolder) return;
  try {
    plain.cacheFolder = (await standardFolders.cacheDir()) + CACHE_SUBFOLDER;
    if (!(await fs.exists(plain.cacheFolder))) await fs.mkdir(plain.cacheFolder, { recursive: true });
  } catch (error) {
    console.error('Error initializing cache directory:', error);
  }
}

/** The path of a file named `name` in the cache folder. */
export const cacheFilePath = (name) => `${plain.cacheFolder}/${name}`;

/**
 * A new object URL (typed "image/jpeg") over the cache file `name`, or null when there is no
 * cache folder, no such file, or the file cannot be read (logged after `errorText`).
 */
export async function readCachedJpeg(name, errorText) {
  if (!plain.cacheFolder) return null;
  try {
    const file = cacheFilePath(name);
    if (!(await fs.exists(file))) return null;
    const bytes = await fs.readFile(file);
    return URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }));
  } catch (error) {
    console.error(errorText, error);
    return null;
  }
}

/** Writes the Blob `jpeg` to the cache file `name`; a failure is logged after `errorText`. */
export async function saveCachedJpeg(name, jpeg, errorText) {
  if (!plain.cacheFolder) return;
  try {
    await fs.writeFile(cacheFilePath(name), new Uint8Array(await jpeg.arrayBuffer()));
  } catch (error) {
    console.error(errorText, error);
  }
}

/** The conversion file of an image path. */
export const convertedPathFor = (path) => cacheFilePath(conversionFileName(path));

/** A new object URL over the cached conversion of `path`, or null. The caller owns the URL. */
export const readConverted = (path) => readCachedJpeg(conversionFileName(path), 'Error reading cached HEIC:');

/** Stores the conversion `jpeg` (a Blob) of `path`. */
export const saveConverted = (path, jpeg) => saveCachedJpeg(conversionFileName(path), jpeg, 'Error saving cached HEIC:');
