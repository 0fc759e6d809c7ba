// The thumbnails of the folder's images: made natively from the file (in the page from the RAW
// file's embedded JPEG or the HEIC image's JPEG conversion) or read from the cache, in a
// background run that keeps a few in the making at once, makes those of the cells in view first,
// yields to navigation and stops when a newer folder load starts another.
import { fs, images } from '../native/services.js';
import { plain, state } from '../core/state.js';
import { isHeicPath, isRawPath } from '../media/extensions.js';
import { readConverted, saveConverted } from '../media/cache.js';
import { convertHeicToJpeg } from '../media/heic/converter.js';
import { makeThumbnail } from './maker.js';
import { readCachedThumbnail, saveCachedThumbnail } from './thumbCache.js';
import { cellsInViewOutward } from './inView.js';

/** How long the run waits before it looks again whether a navigation load is still busy. */
export const BUSY_WAIT_MS = 50;

/** Thumbnails in the making at once: one per core of the native image workers. */
export const THUMBNAILS_IN_FLIGHT = Math.max(2, globalThis.navigator?.hardwareConcurrency || 4);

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
 * The thumbnail (a JPEG Blob) of a RAW or HEIC image, made in the page from the picture it is
 * shown through; null when it has none (a RAW file without an EXIF thumbnail).
 */
async function pageThumbnail(path) {
  const bytes = await fs.readFile(path);
  const picture = isRawPath(path)
    ? (await import('../media/exif.js')).readMetadata(bytes).thumbnail
    : await heicPicture(path, bytes);
  return picture ? makeThumbnail(picture) : null;
}

/**
 * A new thumbnail made from the file as it is now and saved to the cache: its object URL, or null.
 * `run` tells the native side which run wants it: a newer run drops the older ones' waiting work.
 */
async function freshThumbnail(path, run = plain.thumbnailRuns.latest()) {
  try {
    const thumbnail =
      isRawPath(path) || isHeicPath(path) ? await pageThumbnail(path) : await images.thumbnail(path, run);
    if (!thumbnail) return null;
    await saveCachedThumbnail(path, thumbnail);
    return URL.createObjectURL(thumbnail);
  } catch {
    return null;
  }
}

/** The object URL of an image's thumbnail, from the cache or made now; null when there is none. */
export async function thumbnailFor(path, run) {
  return (await readCachedThumbnail(path)) ?? freshThumbnail(path, run);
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
 * The order of a run over `entries` (the list as it was when the run started): each call gives
 * the index of the next entry to make, or -1 when all are under way. The cells the bar or the
 * mosaic shows come first, outward from the current image, as they are at each call (scrolling
 * moves the front); then the rest in the list's order.
 */
function runOrder(entries) {
  const listed = state.images;
  const started = new Uint8Array(entries.length);
  let cursor = 0;
  const take = (index) => {
    started[index] = 1;
    return index;
  };
  return () => {
    // Another list in view means a newer run, which makes its own.
    if (state.images === listed) {
      const front = cellsInViewOutward(state.currentIndex, entries.length).find((index) => !started[index]);
      if (front !== undefined) return take(front);
    }
    while (cursor < entries.length && started[cursor]) cursor += 1;
    return cursor < entries.length ? take(cursor) : -1;
  };
}

/**
 * The background run over the folder's images, the cells in view first and then in list order,
 * with a few thumbnails in the making at once: before starting each one it waits while a
 * navigation load is busy, and it stops as soon as a newer run has started. Resolves once the
 * thumbnails it started have settled.
 */
export async function startThumbnailGeneration() {
  for (const url of state.thumbnailUrls.values()) URL.revokeObjectURL(url);
  state.thumbnailUrls.clear();
  const run = plain.thumbnailRuns.take();
  const superseded = () => !plain.thumbnailRuns.isNewest(run);
  const making = new Set();
  const make = (path) => {
    const job = thumbnailFor(path, run).then((url) => {
      making.delete(job);
      if (!url) return;
      if (superseded()) URL.revokeObjectURL(url);
      else storeThumbnailUrl(path, url);
    });
    making.add(job);
  };
  // The entries as listed now; each one's path is read when the run reaches it.
  const entries = state.images.slice();
  const next = runOrder(entries);
  entries: for (;;) {
    while (making.size >= THUMBNAILS_IN_FLIGHT) await Promise.race(making);
    if (superseded()) break;
    while (plain.mainLoadBusy) {
      await sleep(BUSY_WAIT_MS);
      if (superseded()) break entries;
    }
    const index = next();
    if (index < 0) break;
    make(entries[index].path);
  }
  await Promise.all(making);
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
