// The page's shared state: one reactive store that every subsystem reads, the plain
// (non-reactive) bookkeeping beside it, the derived values and the element references. The store is
// made of slices, one per owner: the module named above a slice is the one that writes its fields
// (others only read them, but where a slice says otherwise). Stored preferences are read here, once.
import { computed, markRaw, reactive, shallowRef } from 'vue';
import { newestWins } from './newest.js';
import { readPreference } from './prefs.js';

// browse/opening.js: the image list of the folder loaded, the remembered last folder. The
// current index is moved by view/navigation.js too, an entry's path and name by view/rotation.js.
const folderSlice = () => ({
  images: [],
  currentIndex: 0,
  currentFolder: null,
  openLastFolder: readPreference('openLastFolder'),
  lastFolder: readPreference('lastFolder'),
});

// view/loading.js: the picture shown and what was read with it.
const pictureSlice = () => ({
  imageUrl: null,
  displayedPath: null,
  fileSize: 0,
  exifTags: {},
});

// view/viewport.js, view/panning.js and view/wheel.js: the scale, the fit and the pan (view/loading.js
// resets them for each new picture).
const viewportSlice = () => ({
  zoom: 1,
  fitMode: readPreference('fitMode'),
  naturalSize: { width: 0, height: 0 },
  isPanning: false,
  panStart: { x: 0, y: 0 },
  panOffset: { x: 0, y: 0 },
});

// view/tiles.js: the full-resolution tiles drawn over the screen picture, each { key, url } with its
// place in percent of the picture's size ({ left, top, width, height }), and whether those of the
// level drawn cover all of the picture in view (the screen picture beneath is then not drawn).
const tileSlice = () => ({
  pictureTiles: [],
  tilesCoverView: false,
});

// view/fullscreen.js and view/slideshow.js.
const presentationSlice = () => ({
  fullscreenActive: false,
  slideshowRunning: false,
  slideshowPaused: false,
  slideshowDelay: readPreference('slideshowDelay'),
});

// info/panel.js, info/histogram.js and info/geocoding.js.
const infoSlice = () => ({
  showInfo: readPreference('showInfo'),
  histogramData: null,
  reverseGeocoding: readPreference('reverseGeocoding'),
  geocodingCache: readPreference('geocodingCache'),
  placeName: null,
});

// thumbs/generation.js (the thumbnails made), thumbs/bar.js and thumbs/mosaic.js (closed by the
// keyboard's Escape too).
const thumbnailSlice = () => ({
  thumbnailUrls: new Map(),
  showThumbnails: readPreference('showThumbnails'),
  thumbnailsHeight: readPreference('thumbnailsHeight'),
  resizingThumbnails: false,
  mosaicActive: false,
});

// browse/tree.js and browse/treeActions.js: the folder tree and the sidebar (the tree's focus is
// kept by FileTreeSidebar.vue; quick access selects the folder it opens).
const treeSlice = () => ({
  showFileTree: false,
  fileTreeWidth: readPreference('fileTreeWidth'),
  resizingSidebar: false,
  treeRoot: null, // set by shell/startup.js, or by browse/opening.js for a folder opened before
  expandedFolders: new Set(),
  folderContents: new Map(),
  treeFocused: false,
  treeSelection: null,
});

// browse/quickAccess.js (first filled by shell/startup.js).
const quickAccessSlice = () => ({
  quickAccess: [],
  defaultQuickAccess: [],
  quickAccessDragging: false,
  quickAccessDragOver: null,
  quickAccessDragged: null,
});

// shell/: the dialogs (settings.js; the set-as-default help, opened from the empty screen) and
// updates.js.
const shellSlice = () => ({
  showSetDefaultHelp: false,
  showSettings: false,
  appVersion: '', // set by shell/startup.js
  updateAvailable: false,
  availableVersion: '',
  installingUpdate: false,
  updateProgress: 0,
  updateStatus: null,
});

function initialReactiveState() {
  return {
    ...folderSlice(),
    ...pictureSlice(),
    ...viewportSlice(),
    ...tileSlice(),
    ...presentationSlice(),
    ...infoSlice(),
    ...thumbnailSlice(),
    ...treeSlice(),
    ...quickAccessSlice(),
    ...shellSlice(),
  };
}

function initialPlainState() {
  return {
    slideshowTimer: null, // view/slideshow.js
    cacheFolder: null, // media/cache.js
    thumbnailRuns: newestWins(), // thumbs/generation.js: the newest run of the thumbnails goes on
    mainLoadBusy: false, // view/loading.js, read by the thumbnail run
    swipeAccumulator: 0, // view/wheel.js
    lastWheelTime: 0,
    swipeFired: false,
    unlistenFileOpen: null, // shell/startup.js
    stopLayoutFile: null, // shell/startup.js
    quickAccessMoved: false, // browse/quickAccess.js
    quickAccessPressed: null,
  };
}

export const state = reactive(initialReactiveState());
export const plain = initialPlainState();

export const imageWrapper = shallowRef(null);
export const thumbnailsScrollRef = shallowRef(null);
export const mosaicContainerRef = shallowRef(null);
export const histogramRef = shallowRef(null);
export const quickAccessContainerRef = shallowRef(null);

/**
 * Puts an image list in place. A folder may hold thousands of images: the list and its entries are
 * plain, never proxied one by one, so any change to it is a new list put in its place, which
 * redraws everything that shows it.
 */
export function setImages(entries) {
  state.images = markRaw(entries);
}

export const currentImage = computed(() => state.images[state.currentIndex] ?? null);
export const hasImages = computed(() => state.images.length > 0);
export const hasPrevious = computed(() => state.currentIndex > 0);
export const hasNext = computed(() => state.currentIndex < state.images.length - 1);
export const thumbnailSize = computed(() => Math.max(40, state.thumbnailsHeight - 20));

/** Back to the initial values, preferences read again (tests start each case from here). */
export function resetState() {
  Object.assign(state, initialReactiveState());
  Object.assign(plain, initialPlainState());
  for (const element of [imageWrapper, thumbnailsScrollRef, mosaicContainerRef, histogramRef, quickAccessContainerRef]) {
    element.value = null;
  }
}
