// Image loading: from an image path to the displayed picture, its file size and its metadata.
//
// Ordinary images are shown from their own bytes, camera RAW files through the JPEG thumbnail of
// their EXIF data, HEIC/HEIF files through a JPEG conversion kept in the disk cache. Loads are not
// serialised: each one takes a ticket, and only the newest writes anything, so fast navigation
// shows the last image asked for and an overtaken load releases what it made.
import { fs } from '../native/services.js';
import { state, plain } from '../shell/state.js';
import { geocodeCurrent } from '../info/geocoding.js';
import { thumbnailFromBlob } from '../thumbs/generation.js';
import { isHeicPath, isRawPath } from './extensions.js';
import { readConverted, saveConverted } from './cache.js';
import { convertHeicToJpeg } from './heic/converter.js';
import { displayableBlob } from './picture.js';
import { startDetached } from './detached.js';

let newestTicket = 0;

function releaseDisplayed() {
  if (state.imageUrl) URL.revokeObjectURL(state.imageUrl);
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
    return (await import('./exif.js')).readMetadata(bytes);
  } catch {
    return null;
  }
}

/** One load: its path, whether a newer one has started, and what it has written so far. */
function newLoad(path) {
  const ticket = ++newestTicket;
  return {
    path,
    get current() {
      return ticket === newestTicket;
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
    metadata = (await import('./exif.js')).readMetadata(bytes);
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

/** The JPEG conversion of a HEIC image, saved and handed to the thumbnails; null when it fails. */
async function convertHeic(path, bytes) {
  try {
    const jpeg = await convertHeicToJpeg(bytes);
    startDetached('Saving the conversion', () => saveConverted(path, jpeg));
    startDetached('Thumbnail of the conversion', () => thumbnailFromBlob(path, jpeg));
    return jpeg;
  } catch (error) {
    console.error('Error converting HEIC:', error);
    return null;
  }
}

async function loadFromFile(load, heic) {
  if (!load.current) return;
  const bytes = await fs.readFile(load.path);
  if (!load.current) return;
  setFileInfo(load, bytes.length, await quietMetadata(bytes));
  let picture;
  if (heic) picture = (await convertHeic(load.path, bytes)) ?? new Blob([bytes]);
  else picture = await displayableBlob(bytes, load.path);
  if (load.current) assignPicture(URL.createObjectURL(picture), load.path);
}

/** Loads and shows the image at `path`; handles its own failures and always returns normally. */
export async function loadImage(path) {
  const load = newLoad(path);
  try {
    if (isRawPath(path)) {
      await loadRaw(load);
      return;
    }
    const heic = isHeicPath(path);
    if (heic) {
      const cachedUrl = await readConverted(path);
      if (cachedUrl) {
        await loadCachedHeic(load, cachedUrl);
        return;
      }
    }
    await loadFromFile(load, heic);
  } catch (error) {
    console.error('Error loading image:', error);
    if (!load.current) return;
    // The file cannot be shown: neither the previous picture nor its facts stay under this name.
    clearPicture();
    if (!load.infoSet) {
      state.fileSize = 0;
      state.exifTags = {};
    }
  }
}

/** A load started by navigation: the thumbnail run gives way while `mainLoadBusy` is set. */
export async function loadImageForNavigation(path) {
  plain.mainLoadBusy = true;
  try {
    await loadImage(path);
  } finally {
    plain.mainLoadBusy = false;
  }
}
