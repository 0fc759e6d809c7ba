// The page's shared state: one reactive store that every subsystem reads and writes, the plain
// (non-reactive) bookkeeping beside it, the derived values and the element references.
import { computed, reactive, shallowRef } from 'vue';
import { readBool, readNumber, readText } from './prefs.js';

/** Stored "varlo-geocodingCache": a JSON array of [position key, place name] pairs, else empty. */
export function parseGeocodingCache(text) {
  if (text === null || text === '') return new Map();
  try {
    const pairs = JSON.parse(text);
    if (Array.isArray(pairs) && pairs.every((pair) => Array.isArray(pair) && pair.length === 2)) {
      return new Map(pairs);
    }
  } catch {
    // Not JSON: counts as absent.
  }
  return new Map();
}

function initialReactiveState() {
  return {
    images: [],
    currentIndex: 0,
    imageUrl: null,
    displayedPath: null,
    zoom: 1,
    fullscreenActive: false,
    showInfo: readBool('varlo-showInfo', false),
    isPanning: false,
    panStart: { x: 0, y: 0 },
    panOffset: { x: 0, y: 0 },
    naturalSize: { width: 0, height: 0 },
    fileSize: 0,
    fileTreeWidth: readNumber('varlo-fileTreeWidth', 280),
    resizingSidebar: false,
    quickAccessDragOver: null,
    quickAccessDragged: null,
    fitMode: readBool('varlo-fitMode', false),
    exifTags: {},
    showSetDefaultHelp: false,
    showSettings: false,
    thumbnailUrls: new Map(),
    showThumbnails: readBool('varlo-showThumbnails', true),
    thumbnailsHeight: readNumber('varlo-thumbnailsHeight', 100),
    resizingThumbnails: false,
    mosaicActive: false,
    histogramData: null,
    slideshowRunning: false,
    slideshowPaused: false,
    slideshowDelay: readNumber('varlo-slideshowDelay', 3000),
    appVersion: '',
    updateAvailable: false,
    availableVersion: '',
    installingUpdate: false,
    updateProgress: 0,
    updateStatus: null,
    openLastFolder: readBool('varlo-openLastFolder', true),
    lastFolder: readText('varlo-lastFolder'),
    reverseGeocoding: readBool('varlo-reverseGeocoding', true),
    geocodingCache: parseGeocodingCache(readText('varlo-geocodingCache')),
    placeName: null,
    showFileTree: false,
    treeRoot: null,
    expandedFolders: new Set(),
    folderContents: new Map(),
    currentFolder: null,
    treeFocused: false,
    treeSelection: null,
    quickAccess: [],
    defaultQuickAccess: [],
    quickAccessDragging: false,
  };
}

function initialPlainState() {
  return {
    slideshowTimer: null,
    cacheFolder: null,
    thumbnailGeneration: 0,
    mainLoadBusy: false,
    swipeAccumulator: 0,
    lastWheelTime: 0,
    swipeFired: false,
    unlistenFileOpen: null,
    quickAccessMoved: false,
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
