// The thumbnails of the folder's images: made from the file (the RAW file's embedded JPEG, the
// HEIC image's JPEG conversion, or the picture itself) or read from the cache, one at a time in a
// background run that yields to navigation and stops when a newer folder load starts another.
import { fs } from '../native/services.js';
import { plain, state } from '../shell/state.js';
import { extensionOf, isHeicPath, isRawPath } from '../view/extensions.js';
import { readConverted, saveConverted } from '../view/cache.js';
import { convertHeicToJpeg } from '../view/heic/converter.js';
import { displayableBlob } from '../view/picture.js';
import { isTiffBytes } from '../view/tiff/decoder.js';
import { makeThumbnail } from './maker.js';
import { readCachedThumbnail, saveCachedThumbnail } from './thumbCache.js';

/** How long the run waits before it looks again whether a navigation load is still busy. */
export const BUSY_WAIT_MS = 50;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Puts a thumbnail URL in the map, releasing the one it replaces. */
function storeThumbnailUrl(path, url) {
  const previous = state.thumbnailUrls.get(path);
  if (previous && previous !== url) URL.revokeObjectURL(previous);
  state.thumbnailUrls.set(path, url);
}

async function cachedConversion(path) {
  const url = await readConverted(path);
  if (!url) return null;
  try {
    return await (await fetch(url)).blob();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The picture a HEIC image's thumbnail is made of: its cached conversion, else a new one (cached). */
async function heicPicture(path, bytes) {
  const cached = await cachedConversion(path);
  if (cached) return cached;
  const jpeg = await convertHeicToJpeg(bytes);
  saveConverted(path, jpeg);
  return jpeg;
}

/**
 * The picture an image's thumbnail is made of, as a Blob or as bytes the web view decodes as they
 * are; null when it has none (a RAW file without an EXIF thumbnail).
 */
async function pictureOf(path) {
  const bytes = await fs.readFile(path);
  if (isRawPath(path)) return (await import('../view/exif.js')).readMetadata(bytes).thumbnail;
  if (isHeicPath(path)) return heicPicture(path, bytes);
  // SVG needs its type and TIFF the page's own decoder; every other picture goes as its bytes.
  if (extensionOf(path) === 'svg' || isTiffBytes(bytes)) return displayableBlob(bytes, path);
  return bytes;
}

/** A new thumbnail made from the file as it is now and saved to the cache: its object URL, or null. */
async function freshThumbnail(path) {
  try {
    const picture = await pictureOf(path);
    if (!picture) return null;
    const thumbnail = await makeThumbnail(picture);
    await saveCachedThumbnail(path, thumbnail);
    return URL.createObjectURL(thumbnail);
  } catch {
    return null;
  }
}

/** The object URL of an image's thumbnail, from the cache or made now; null when there is none. */
export async function thumbnailFor(path) {
  return (await readCachedThumbnail(path)) ?? freshThumbnail(path);
}

/** Puts the thumbnail of a HEIC image that was just converted for display into the map. */
export async function thumbnailFromBlob(path, jpeg) {
  try {
    const cached = await readCachedThumbnail(path);
    if (cached) {
      storeThumbnailUrl(path, cached);
      return;
    }
    const thumbnail = await makeThumbnail(jpeg);
    await saveCachedThumbnail(path, thumbnail);
    storeThumbnailUrl(path, URL.createObjectURL(thumbnail));
  } catch (error) {
    console.error('Error generating thumbnail:', error);
  }
}

/**
 * The background run over the folder's images: one thumbnail at a time, waiting while a
 * navigation load is busy, and stopping as soon as a newer run has started.
 */
export async function startThumbnailGeneration() {
  for (const url of state.thumbnailUrls.values()) URL.revokeObjectURL(url);
  state.thumbnailUrls.clear();
  plain.thumbnailGeneration += 1;
  const run = plain.thumbnailGeneration;
  const superseded = () => plain.thumbnailGeneration !== run;
  // The entries as listed now; each one's path is read when the run reaches it.
  for (const image of state.images.slice()) {
    if (superseded()) return;
    while (plain.mainLoadBusy) {
      await sleep(BUSY_WAIT_MS);
      if (superseded()) return;
    }
    const path = image.path;
    const url = await thumbnailFor(path);
    if (!url) continue;
    if (superseded()) URL.revokeObjectURL(url);
    else storeThumbnailUrl(path, url);
  }
}

/** Makes one image's thumbnail afresh (the file changed) and replaces the cached one. */
export async function refreshThumbnail(path) {
  const previous = state.thumbnailUrls.get(path);
  if (previous) {
    URL.revokeObjectURL(previous);
    state.thumbnailUrls.delete(path);
  }
  const url = await freshThumbnail(path);
  if (url) storeThumbnailUrl(path, url);
}
