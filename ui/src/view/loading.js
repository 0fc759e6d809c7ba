// Image loading: from an image path to the displayed picture, its file size and its metadata.
//
// Ordinary images are shown through a picture the native side shrinks to the image area (tiles of
// the full-size picture sharpen it once the zoom goes beyond it), camera RAW files through the JPEG
// thumbnail of their EXIF data, HEIC/HEIF files through a JPEG conversion kept in the disk cache.
// Loads are not serialised: each one takes a ticket, and only the newest writes anything, so fast
// navigation shows the last image asked for. A newer load stops the reads of the one it overtakes,
// and an overtaken load releases what it made.
import { fs, images } from '../native/services.js';
import { state, plain } from '../core/state.js';
import { newestWins } from '../core/newest.js';
import { geocodeCurrent } from '../info/geocoding.js';
import { thumbnailFromBlob } from '../thumbs/generation.js';
import { extensionOf, isHeicPath, isRawPath } from '../media/extensions.js';
import { readConverted, saveConverted } from '../media/cache.js';
import { convertHeicToJpeg } from '../media/heic/converter.js';
import { PIXEL_LIMIT_ERROR } from '../media/pixelLimit.js';
import {
  displayableBlob,
  forgetScreenPicture,
  needsFullResolution,
  rememberScreenPicture,
  screenPictureAt,
  showsOwnColours,
} from '../media/picture.js';
import { startDetached } from '../core/detached.js';
import { isTiffBytes } from '../media/tiff/decoder.js';
import { fitZoom, pictureBox } from './viewport.js';
import { AHEAD_SETTLE_MS, aheadRun, cancelAhead, movingOn, navigationSettlesAt, planAhead, takeAhead } from './ahead.js';
import { drawsTiles, prepareFullPicture } from './tiles.js';

const loads = newestWins();
let newestAbort = null;
// The screen picture last asked for: { path, box, ticket, picture (a promise), abort }. A newer load
// of the same file in a box it covers takes it over instead of asking again (opening a folder's
// first image loads it twice in a row, the first time before the image area is laid out).
let pictureUnderWay = null;

const covers = (a, b) => a.width >= b.width && a.height >= b.height;

/** The screen picture under way for `path` in a box that covers `box`, if there is one. */
function underWayFor(path, box) {
  const underWay = pictureUnderWay;
  const usable = underWay && underWay.path === path && covers(underWay.box, box) && !underWay.abort.signal.aborted;
  return usable ? underWay : null;
}

/** The screen picture of `load`'s file for `box`: the one under way for it, or a new request. */
function screenPictureFor(load, box) {
  const underWay = underWayFor(load.path, box);
  if (underWay) {
    underWay.ticket = load.ticket;
    return underWay.picture;
  }
  pictureUnderWay?.abort.abort();
  const abort = new AbortController();
  const request = { path: load.path, box, ticket: load.ticket, abort };
  request.picture = images.screenPicture(load.path, box, { ticket: load.ticket, ahead: aheadRun() }, { signal: abort.signal });
  pictureUnderWay = request;
  request.picture.then(
    () => { if (pictureUnderWay === request) pictureUnderWay = null; },
    () => { if (pictureUnderWay === request) pictureUnderWay = null; },
  );
  return request.picture;
}

/**
 * A load shown otherwise (RAW, HEIC) wants no screen picture: the one under way is stopped, and
 * the native side lets the full-size decode of the picture before go.
 */
function stopScreenPicture(load) {
  pictureUnderWay?.abort.abort();
  pictureUnderWay = null;
  images.keepNoFullPicture(load.ticket).catch(() => {});
}

/** Lets go of a picture made ahead: its URL, and the pixels its decoder holds. */
function releaseAhead({ url, decoder }) {
  decoder?.removeAttribute('src');
  URL.revokeObjectURL(url);
}

function releaseDisplayed() {
  if (!state.imageUrl) return;
  const decoder = screenPictureAt(state.imageUrl)?.decoder;
  releaseAhead({ url: state.imageUrl, decoder });
  forgetScreenPicture(state.imageUrl);
}

/** Shows `url` as the picture of `path`, at natural size until the fit that follows its load. */
function assignPicture(url, path) {
  releaseDisplayed();
  state.imageUrl = url;
  state.displayedPath = path;
  state.zoom = 1;
  state.panOffset = { x: 0, y: 0 };
}

/** Shows no picture: used when the newest image cannot be shown, so no older one stays on view. */
function clearPicture() {
  releaseDisplayed();
  state.imageUrl = null;
  state.displayedPath = null;
  state.naturalSize = { width: 0, height: 0 };
  state.zoom = 1;
  state.panOffset = { x: 0, y: 0 };
}

/** The image element could not decode `url`: when it is still the displayed one, drop it. */
export function dropUndisplayablePicture(url) {
  if (url && url === state.imageUrl) clearPicture();
}

/** The metadata of an ordinary or HEIC image; a failed read gives none, silently. */
async function quietMetadata(bytes) {
  try {
    return (await import('../media/exif.js')).readMetadata(bytes);
  } catch {
    return null;
  }
}

/**
 * How much of a file's start its metadata is first looked for in: a JPEG's metadata segments,
 * EXIF thumbnail included, end well within it as a rule.
 */
export const METADATA_HEAD_BYTES = 256 * 1024;

/** The extensions of files whose metadata is looked for in their head first: JPEG's. */
const HEAD_FIRST_EXTENSIONS = ['jpg', 'jpeg'];

/**
 * The size and metadata of an ordinary image: from the file's head when that holds all of the
 * metadata, else from the whole file (read at once for the formats that may keep their metadata
 * anywhere). `bytes`: the whole file when it was read, else null.
 */
async function readFileFacts(load) { // { path, signal }
  if (HEAD_FIRST_EXTENSIONS.includes(extensionOf(load.path))) {
    const head = await fs.readFileHead(load.path, METADATA_HEAD_BYTES, { signal: load.signal });
    const whole = head.bytes.length === head.size;
    if (whole || (await import('../media/exif.js')).holdsAllMetadata(head.bytes)) {
      return { size: head.size, metadata: await quietMetadata(head.bytes), bytes: whole ? head.bytes : null };
    }
  }
  const bytes = await fs.readFile(load.path, { signal: load.signal });
  return { size: bytes.length, metadata: await quietMetadata(bytes), bytes };
}

/**
 * One load: its path and ticket, whether a newer one has started, what it has written so far, and
 * the signal that stops its reads once a newer load starts.
 */
function newLoad(path) {
  const ticket = loads.take();
  newestAbort?.abort();
  newestAbort = new AbortController();
  return {
    path,
    ticket,
    signal: newestAbort.signal,
    get current() {
      return loads.isNewest(ticket);
    },
    infoSet: false,
  };
}

function setFileInfo(load, size, metadata) {
  if (!load.current) return;
  state.fileSize = size;
  state.exifTags = metadata ? metadata.tags : {};
  load.infoSet = true;
  if (metadata) startDetached('Place name lookup', geocodeCurrent);
}

async function loadRaw(load) {
  const bytes = await fs.readFile(load.path);
  let metadata;
  try {
    metadata = (await import('../media/exif.js')).readMetadata(bytes);
  } catch (error) {
    console.error('Error extracting RAW preview:', error);
    setFileInfo(load, bytes.length, null);
    if (load.current) clearPicture();
    return;
  }
  setFileInfo(load, bytes.length, metadata);
  if (!load.current) return;
  if (!metadata.thumbnail) {
    clearPicture(); // no preview to show: a blank view rather than the previous picture
    return;
  }
  assignPicture(URL.createObjectURL(new Blob([metadata.thumbnail], { type: 'image/jpeg' })), load.path);
}

async function loadCachedHeic(load, cachedUrl) {
  if (!load.current) {
    URL.revokeObjectURL(cachedUrl);
    return;
  }
  try {
    const bytes = await fs.readFile(load.path);
    setFileInfo(load, bytes.length, await quietMetadata(bytes));
  } catch (error) {
    URL.revokeObjectURL(cachedUrl);
    throw error;
  }
  if (load.current) assignPicture(cachedUrl, load.path);
  else URL.revokeObjectURL(cachedUrl);
}

/**
 * The JPEG conversion of a HEIC image, saved and handed to the thumbnails; null when it fails.
 * A picture over the pixel limit is refused as every other: the refusal is thrown.
 */
async function convertHeic(path, bytes) {
  try {
    const jpeg = await convertHeicToJpeg(bytes);
    startDetached('Saving the conversion', () => saveConverted(path, jpeg));
    startDetached('Thumbnail of the conversion', () => thumbnailFromBlob(path, jpeg));
    return jpeg;
  } catch (error) {
    if (error.name === PIXEL_LIMIT_ERROR) throw error;
    console.error('Error converting HEIC:', error);
    return null;
  }
}

async function loadHeicFromFile(load) {
  if (!load.current) return;
  const bytes = await fs.readFile(load.path);
  if (!load.current) return;
  setFileInfo(load, bytes.length, await quietMetadata(bytes));
  const picture = (await convertHeic(load.path, bytes)) ?? new Blob([bytes]);
  if (load.current) assignPicture(URL.createObjectURL(picture), load.path);
}

/** Shows a native screen picture already placed as it will stay: fitted before it is first drawn. */
function assignScreenPicture(picture, load) {
  const url = picture.url ?? URL.createObjectURL(picture.blob);
  assignPicture(url, load.path);
  const { natural, shown, frames, still, colours, decoder } = picture;
  rememberScreenPicture(url, { natural, shown, frames, full: false, still, colours, ticket: load.ticket, decoder });
  state.naturalSize = picture.natural;
  state.zoom = fitZoom() ?? 1;
  prepareFullPicture();
}

/** The file's own picture in place of the screen picture at `url`, which keeps its place and zoom. */
function replaceWithFull(url, fullPicture) {
  const record = screenPictureAt(url);
  if (!record || state.imageUrl !== url) return;
  const full = URL.createObjectURL(fullPicture);
  URL.revokeObjectURL(url);
  forgetScreenPicture(url);
  rememberScreenPicture(full, { ...record, full: true });
  state.imageUrl = full;
}

/**
 * How long a load waits before it asks for a picture not made ahead: a held arrow key repeats every
 * 20 to 40 ms, so the loads it overtakes ask the native side for nothing, and the last one starts
 * at once on free workers instead of behind pictures nobody will see. While moves come faster than
 * they settle (a held key whose presses reach the page unevenly), a load waits for the settle
 * (AHEAD_SETTLE_MS) instead.
 */
export const SETTLE_MS = 50;

/**
 * An ordinary image: the native side shrinks it to the image area while the page reads the file's
 * size and metadata (done first, as a rule, so no read streams in while the picture is first
 * drawn); both are shown together, at once when they were made ahead. An animation is then shown
 * from the file's bytes, so that it moves.
 */
async function loadNative(load) {
  const box = pictureBox();
  const ahead = takeAhead(load.path, box);
  let shown = false;
  try {
    if (!ahead && !underWayFor(load.path, box)) {
      await new Promise((resolve) => setTimeout(resolve, movingOn() ? AHEAD_SETTLE_MS : SETTLE_MS));
      if (!load.current) return;
    }
    // Work ahead that a newer run dropped, or that failed, is asked for again.
    const asked = ahead ? ahead.picture.catch(() => screenPictureFor(load, box)) : screenPictureFor(load, box);
    const made = asked.then((picture) => ({ picture }), (refusal) => ({ refusal }));
    // What has come already is shown in this very turn, in the frame that shows the move.
    const facts = ahead?.madeFacts ?? (ahead ? await ahead.facts.catch(() => readFileFacts(load)) : await readFileFacts(load));
    if (!load.current) return;
    setFileInfo(load, facts.size, facts.metadata);
    const { picture, refusal } = ahead?.madePicture ? { picture: ahead.madePicture } : await made;
    if (!load.current) return;
    if (refusal) throw refusal;
    assignScreenPicture(picture, load);
    shown = true;
    // Only an animation moves, and only one the web view can afford to animate; a document's pages
    // show their first one, as the screen picture does. It moves in the colours the web view gives
    // it, which applies no GIF or WebP colour profile.
    if (picture.frames > 1 && !picture.still) {
      const url = state.imageUrl;
      const bytes = facts.bytes ?? (await fs.readFile(load.path, { signal: load.signal }));
      if (load.current && !isTiffBytes(bytes)) replaceWithFull(url, await displayableBlob(bytes, load.path));
    }
  } finally {
    if (ahead && !shown) ahead.release();
  }
}

/**
 * A picture made ahead, decoded in the page already: the image element that shows it later finds
 * its pixels ready. Its object URL is the one it will be shown through; its decoder holds the
 * pixels until the picture is released.
 */
async function decodedAhead(picture) {
  const url = URL.createObjectURL(picture.blob);
  const decoder = new Image();
  decoder.src = url;
  await decoder.decode().catch(() => {}); // an undecodable one fails where it is shown
  return { ...picture, url, decoder };
}

/**
 * What is made ahead of navigation for `path`: its screen picture for `box`, decoded, and its
 * facts; `release` lets go of the picture when it is not shown.
 */
function makeAhead(path, box, run, signal) {
  const picture = images.screenPicture(path, box, { ahead: run }, { signal }).then(decodedAhead);
  return {
    picture,
    facts: readFileFacts({ path, signal }),
    release: () => picture.then(releaseAhead, () => {}),
  };
}

let fullLoad = null; // the URL whose file is being read for its full resolution

/**
 * The zoom went beyond the displayed screen picture's own pixels, where no tiles sharpen it (an
 * SVG, a document's pages): shows the file's own picture in its place, so that 1:1 and every zoom
 * stay exact, or, where the web view would not show the file in the screen picture's colours, the
 * native picture of the whole file. Failures are logged; the screen picture stays.
 */
export async function followZoom() {
  const url = state.imageUrl;
  const record = screenPictureAt(url);
  // An animation too costly to animate stays the still first frame at every zoom (sharpened by tiles).
  if (!record || record.full || record.still || fullLoad === url || drawsTiles(record, state.displayedPath)) return;
  if (!needsFullResolution(state.zoom, record.natural, record.shown)) return;
  fullLoad = url;
  const path = state.displayedPath;
  try {
    const picture = showsOwnColours(path, record.colours)
      ? await displayableBlob(await fs.readFile(path), path)
      : (await images.screenPicture(path, record.natural, { ticket: record.ticket })).blob;
    replaceWithFull(url, picture);
  } catch (error) {
    console.error('Error loading image:', error);
  } finally {
    if (fullLoad === url) fullLoad = null;
  }
}

/** Shows the image of `load` by its kind. */
async function showImage(load) {
  const { path } = load;
  if (isRawPath(path) || isHeicPath(path)) stopScreenPicture(load);
  if (isRawPath(path)) return loadRaw(load);
  if (!isHeicPath(path)) return loadNative(load);
  const cachedUrl = await readConverted(path);
  return cachedUrl ? loadCachedHeic(load, cachedUrl) : loadHeicFromFile(load);
}

/** Loads and shows the image at `path`; handles its own failures and always returns normally. */
export async function loadImage(path) {
  const load = newLoad(path);
  cancelAhead();
  try {
    await showImage(load);
    if (load.current && state.displayedPath === path) planAhead(makeAhead);
  } catch (error) {
    // An overtaken load's reads are stopped on purpose: that is no failure to report.
    if (error?.name !== 'AbortError') console.error('Error loading image:', error);
    if (!load.current) return;
    // The file cannot be shown: neither the previous picture nor its facts stay under this name.
    clearPicture();
    if (!load.infoSet) {
      state.fileSize = 0;
      state.exifTags = {};
    }
  }
}

let navigationLoads = 0; // started by navigation and not ended yet
let settleTimer = null;

/**
 * A load started by navigation: the thumbnail run gives way while `mainLoadBusy` is set, which is
 * as long as any of them runs and until navigation has settled after the last one ends. A held key
 * overlaps its loads and its presses reach the page unevenly: were the flag cleared by the first
 * load to end, or in a gap between two presses, the thumbnails would go on beside the key and keep
 * its presses waiting.
 */
export async function loadImageForNavigation(path) {
  navigationLoads += 1;
  clearTimeout(settleTimer);
  plain.mainLoadBusy = true;
  try {
    await loadImage(path);
  } finally {
    navigationLoads -= 1;
    if (navigationLoads === 0) {
      settleTimer = setTimeout(() => {
        if (navigationLoads === 0) plain.mainLoadBusy = false;
      }, Math.max(0, navigationSettlesAt() - performance.now()));
    }
  }
}
