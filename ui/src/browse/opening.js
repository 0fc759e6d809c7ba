// Opening: the open dialogs, showing a file among the images of its folder, loading a folder's
// image list, and the remembered last folder.
//
// Folder loads may overlap (two quick clicks in the tree, a "file-open" event during a load). Each
// takes a ticket; one that a newer load has overtaken before its listing arrives applies nothing,
// so the list always belongs to the folder asked for last.
import { setImages, state } from '../core/state.js';
import { writePreference } from '../core/prefs.js';
import { errorText } from '../core/errors.js';
import { t } from '../core/i18n.js';
import { relay } from '../native/debugLog.js';
import { newestWins } from '../core/newest.js';
import { dialog, fs, path as standardFolders } from '../native/services.js';
import { channelPath, entryPath, isUriPath, parentPath, sortedByName, trimTrailingSlash } from '../core/paths.js';
import { listSubfolders, revealPath } from './tree.js';
import { imageExtensions, isImageName } from '../media/extensions.js';
import { loadImage } from '../view/loading.js';
import { dropAhead } from '../view/ahead.js';
import { startThumbnailGeneration } from '../thumbs/generation.js';
import { scrollThumbnailIntoView } from '../thumbs/bar.js';
import { startDetached } from '../core/detached.js';
import { whenFirstPictureShown } from '../view/firstScreen.js';

export const IMAGE_FILTER_NAME = 'Images';

/** The open-image dialog's filters: "Images" with the 22 extensions. */
export const imageFilters = () => [{ name: IMAGE_FILTER_NAME, extensions: [...imageExtensions] }];

/** A file path's folder (the text before the last "/", or "/") and name (the text after it). */
export function splitFilePath(path) {
  return { folder: channelPath(parentPath(path)), name: path.slice(path.lastIndexOf('/') + 1) };
}

/** The image entries of a folder listing, stably sorted by name. */
export function imageEntriesOf(folder, entries) {
  return sortedByName(entries
    .filter((entry) => typeof entry.name === 'string' && entry.name !== '' && isImageName(entry.name))
    .map((entry) => ({ name: entry.name, path: entryPath(folder, entry) })));
}

/** The index of the file at `path`: a path in the URI form by the whole path, any other by the first entry named `name` (compared in Unicode NFC); -1 when none. */
export function indexOfFile(images, path, name) {
  return isUriPath(path) ? images.findIndex((entry) => entry.path === path) : indexOfName(images, name);
}

/** The index of the first entry named `name` (compared in Unicode NFC), or -1. */
export function indexOfName(images, name) {
  const wanted = name.normalize('NFC');
  return images.findIndex((entry) => entry.name.normalize('NFC') === wanted);
}

export function rememberLastFolder(folder) {
  state.lastFolder = folder;
  writePreference('lastFolder', folder);
}

export function setOpenLastFolder(on) {
  state.openLastFolder = on;
  writePreference('openLastFolder', on);
}

const folderLoads = newestWins();
let listedFolderLoad = 0; // the load whose list `images` holds
const isNewestFolderLoad = folderLoads.isNewest;

/** Until the tree has a root: the home folder, or "/" when it cannot be looked up. */
async function ensureTreeRoot() {
  if (state.treeRoot) return;
  let root;
  try {
    root = await standardFolders.homeDir();
  } catch {
    root = '/';
  }
  state.treeRoot = root;
  await listSubfolders(root);
}

/**
 * Loads a folder's image list and shows its first image. Resolves to the load's ticket when the
 * list now holds this folder's images, or null when the read failed or a newer load overtook it.
 * With `fileLoad` (a promise that settles once a file opened in the folder has been loaded), it
 * resolves once the first image's load has started, since the file's load overtakes it at once,
 * and the thumbnail run waits for both: the picture asked for comes before the thumbnails.
 */
async function loadFolderListing(path, { fileLoad = null } = {}) {
  const ticket = folderLoads.take();
  const folder = trimTrailingSlash(path);
  state.currentFolder = folder;
  rememberLastFolder(folder);
  await ensureTreeRoot();
  if (!isNewestFolderLoad(ticket)) return null;

  // One listing serves the images and the tree's row of the folder.
  await relay(`readDir: ${path}`);
  let entries;
  try {
    entries = await fs.readDir(path);
  } catch (error) {
    console.error('Error loading folder:', error);
    await relay(`readDir error: ${errorText(error)}`);
    await revealPath(folder);
    return null;
  }
  await relay(`readDir returned ${entries.length} entries`);
  await revealPath(folder, { entries });
  if (!isNewestFolderLoad(ticket)) return null;

  const images = imageEntriesOf(folder, entries);
  // What was made ahead belongs to the folder before.
  dropAhead();
  setImages(images);
  listedFolderLoad = ticket;
  if (images.length === 0) return ticket;
  state.currentIndex = 0;
  const thumbnails = Promise.all([loadImage(images[0].path), fileLoad]).then(() => {
    // The thumbnails wait for the launch picture; a newer load that has listed its folder meanwhile
    // runs the thumbnails of its own list.
    startDetached('Thumbnail run', async () => {
      await whenFirstPictureShown();
      if (listedFolderLoad === ticket) await startThumbnailGeneration();
    });
  });
  if (!fileLoad) await thumbnails;
  return ticket;
}

/** Loads the folder at `path` (a trailing "/" is allowed); never fails. */
export async function loadFolder(path) {
  await loadFolderListing(path);
}

/** Shows the file at `path` among the images of its folder; never fails. */
export async function openFile(path) {
  const { folder, name } = splitFilePath(path);
  await relay(`folderPath: ${folder}`);
  await relay(`fileName: ${name}`);
  let fileLoaded;
  const fileLoad = new Promise((resolve) => (fileLoaded = resolve));
  try {
    const ticket = await loadFolderListing(folder, { fileLoad });
    await relay(`images count: ${state.images.length}`);
    // Not waited for: the names of a large folder make a long line, and the lines keep their order.
    void relay(`image names: ${state.images.map((entry) => entry.name).join(', ')}`);
    // After a failed read the list still holds another folder's images: nothing there is this file.
    const index = ticket === null ? -1 : indexOfFile(state.images, path, name);
    await relay(`found index: ${index}`);
    if (index < 0) {
      await relay('image not found in folder');
      return;
    }
    if (!isNewestFolderLoad(ticket)) return; // a newer folder load shows its own images
    state.currentIndex = index;
    await loadImage(state.images[index].path);
    fileLoaded();
    startDetached('Thumbnail scroll', () => scrollThumbnailIntoView(index));
    await relay('image loaded');
  } finally {
    fileLoaded(); // no file load to wait for: the thumbnails go on
  }
}

/** The native dialog for one image file; opens the file picked. */
export async function openImageDialog() {
  try {
    const picked = await dialog.open({
      directory: false, multiple: false, filters: imageFilters(), title: t('openImageTitle'),
    });
    if (typeof picked === 'string') await openFile(picked);
  } catch (error) {
    console.error('Error opening image:', error);
  }
}

/** The native dialog for one folder, titled in the interface's language: the folder picked, or null. */
export async function pickFolder() {
  const picked = await dialog.open({ directory: true, multiple: false, title: t('openFolderTitle') });
  return typeof picked === 'string' ? picked : null;
}

/** The native dialog for one folder; loads the folder picked. */
export async function openFolderDialog() {
  try {
    const picked = await pickFolder();
    if (picked) await loadFolder(picked);
  } catch (error) {
    console.error('Error opening folder:', error);
  }
}
