// The page's start-up sequence (run once App is mounted) and its shutdown.
//
// Every step catches its own failure: a version that cannot be read or a listener that cannot be
// installed never keeps the later steps (keys, the "file-open" listener, the pending file) from running.
import { state, plain } from '../core/state.js';
import { errorText } from '../core/errors.js';
import { t } from '../core/i18n.js';
import { LOG_PREFIX } from '../core/log.js';
import { relay } from '../native/debugLog.js';
import { invoke, listen } from '../native/channel.js';
import { app, fs, path } from '../native/services.js';
import { handleKeydown } from './keyboard.js';
import { continuePan, endPan } from '../view/panning.js';
import { initCacheFolder } from '../media/cache.js';
import { listSubfolders } from '../browse/tree.js';
import { loadQuickAccess } from '../browse/quickAccess.js';
import { loadFolder, openFile } from '../browse/opening.js';
import { endLaunchLoad, reportKeysTaken, reportNoPicture, reportPageShown, watchFirstPicture } from '../view/firstScreen.js';
import { keepLayoutFile } from './layoutFile.js';
import { dropFirstScreenCopy } from './firstScreenCopy.js';

/** Name of the home entry: the last non-empty segment of the home path, or "Home". */
export function homeEntryName(homePath) {
  return homePath.split('/').filter(Boolean).pop() ?? 'Home';
}

/** The six quick-access defaults; their names are the same in both languages, but for "/". */
export function defaultQuickAccessFor({ home, desktop, documents, pictures, downloads }) {
  return [
    { name: homeEntryName(home), path: home, icon: 'home' },
    { name: 'Bureau', path: desktop, icon: 'desktop' },
    { name: 'Documents', path: documents, icon: 'folder' },
    { name: 'Images', path: pictures, icon: 'image' },
    { name: 'Téléchargements', path: downloads, icon: 'download' },
    { name: t('macintoshHD'), path: '/', icon: 'disk' },
  ];
}

/** The parts of the window that show a picture (toolbar, image area, thumbnails, panel). */
export const loadPictureParts = () => import('./pictureParts.js');

const isPath = (value) => typeof value === 'string' && value !== '';


async function readVersion() {
  try {
    state.appVersion = await app.getVersion();
  } catch (error) {
    console.error(`${LOG_PREFIX}Error reading the application version:`, error);
  }
}

function addWindowListeners() {
  window.addEventListener('keydown', handleKeydown);
  window.addEventListener('mouseup', endPan);
  window.addEventListener('mousemove', continuePan);
}

async function prepareCacheFolder() {
  try {
    await initCacheFolder();
  } catch (error) {
    console.error(`${LOG_PREFIX}Error initializing the cache folder:`, error);
  }
}

// Asked for together: each answer is independent of the others.
async function resolveStandardFolders() {
  const [home, desktop, documents, pictures, downloads] = await Promise.all(
    [path.homeDir(), path.desktopDir(), path.documentDir(), path.pictureDir(), path.downloadDir()],
  );
  return { home, desktop, documents, pictures, downloads };
}

/** `lookUp` of the standard folders: resolves to the folders, or null after logging its failure. */
async function prepareTreeAndQuickAccess(lookUp) {
  try {
    const folders = await lookUp;
    state.treeRoot = folders ? folders.home : '/';
    await listSubfolders(state.treeRoot);
    if (folders) state.defaultQuickAccess = defaultQuickAccessFor(folders);
    if (!(await loadQuickAccess())) {
      state.quickAccess = state.defaultQuickAccess.map((entry) => ({ ...entry }));
    }
  } catch (error) {
    console.error('Error initializing quick access folders:', error);
  }
}

/**
 * Opens the file handed over before the page took it (the last one); true when there was one.
 * `onTaken` runs as soon as the answer is in, before any later event is delivered.
 */
async function openPendingFile(onTaken) {
  let opened = false;
  try {
    const pending = await invoke('get_pending_file').finally(onTaken);
    await relay(`Pending file: ${pending}`);
    console.log(`${LOG_PREFIX}Pending file:`, pending);
    if (isPath(pending)) {
      opened = true;
      // What the picture needs comes while its folder is listed: the parts of the window that show
      // it now, the EXIF parser once the first frame is drawn.
      loadPictureParts().catch(() => {});
      reportPageShown().then(() => import('../media/exif.js')).catch(() => {});
      watchFirstPicture(pending);
      await relay(`Loading folder for: ${pending}`);
      try {
        await openFile(pending);
      } finally {
        endLaunchLoad();
      }
      await relay('Folder loaded successfully');
    }
  } catch (error) {
    console.error(`${LOG_PREFIX}Error getting pending file:`, error);
    await relay(`Error: ${errorText(error)}`);
  }
  return opened;
}

async function reopenLastFolder() {
  if (!state.openLastFolder || !isPath(state.lastFolder)) return;
  try {
    if (await fs.exists(state.lastFolder)) await loadFolder(state.lastFolder);
  } catch (error) {
    console.error(`${LOG_PREFIX}Error loading last folder:`, error);
  }
}

async function onFileOpen({ payload }) {
  if (!isPath(payload)) return;
  try {
    await openFile(payload);
  } catch (error) {
    console.error(`${LOG_PREFIX}Error opening file:`, error);
  }
}

/**
 * The files handed over while the page starts. "file-open" is listened for before the pending
 * file is taken, so none is lost: the native side keeps the last file handed over as the pending
 * file too, so one delivered before the pending file was taken is that file or an older one, and
 * is not opened again; one delivered later waits until the start has opened the pending file or
 * the last folder, and they then open in the order they came, the last one shown.
 */
function handOversDuringStart() {
  let taken = false;
  let started;
  const whenStarted = new Promise((resolve) => (started = resolve));
  return {
    async receive(event) {
      console.log(`${LOG_PREFIX}Received file-open event:`, event.payload);
      if (!taken) return;
      await whenStarted;
      await onFileOpen(event);
    },
    pendingTaken: () => { taken = true; },
    started,
  };
}

async function listenForFileOpen(handler) {
  try {
    plain.unlistenFileOpen = await listen('file-open', handler);
  } catch (error) {
    console.error(`${LOG_PREFIX}Error listening to file-open events:`, error);
  }
}

const standardFolders = () => resolveStandardFolders().catch((error) => {
  console.error('Error initializing quick access folders:', error);
  return null;
});

export async function runStartup() {
  reportPageShown();
  // The look-ups of the first steps go out together; their effects keep the steps' order.
  const folders = standardFolders();
  const cacheFolder = prepareCacheFolder();
  await readVersion();
  // The page's own empty screen is complete: the copy shown in its place goes.
  await dropFirstScreenCopy();
  addWindowListeners();
  await cacheFolder;
  await prepareTreeAndQuickAccess(folders);
  const handOvers = handOversDuringStart();
  await listenForFileOpen(handOvers.receive);
  const opened = await openPendingFile(handOvers.pendingTaken);
  if (!opened) {
    reportNoPicture();
    await reopenLastFolder();
  }
  // The image list is there: the keys pressed over the first picture act on it, before the files
  // handed over meanwhile open.
  reportKeysTaken();
  handOvers.started();
  plain.stopLayoutFile = keepLayoutFile();
}

export function shutdown() {
  window.removeEventListener('keydown', handleKeydown);
  window.removeEventListener('mouseup', endPan);
  window.removeEventListener('mousemove', continuePan);
  plain.stopLayoutFile?.();
  const unlisten = plain.unlistenFileOpen;
  if (unlisten) {
    (async () => unlisten())().catch((error) => {
      console.error(`${LOG_PREFIX}Error removing the file-open listener:`, error);
    });
  }
  if (state.imageUrl) URL.revokeObjectURL(state.imageUrl);
}
