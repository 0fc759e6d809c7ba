// The layout file: what the native side needs to draw the launch picture where the page will put
// it at its next start, written to the cache folder whenever it changes.
import { watch } from 'vue';
import { state } from '../core/state.js';
import { fs, path as standardFolders } from '../native/services.js';
import { TOOLBAR_HEIGHT } from '../view/viewport.js';

export const LAYOUT_FILE = '/com.varlo.viewer/layout.json';
/** Changes that come in a burst (a resize drag) are written once. */
export const LAYOUT_WRITE_DELAY_MS = 300;

/**
 * The layout the page starts with, as the file holds it, and the window's size, which lets the
 * native side choose its decode before the window exists, with its pixel ratio. The sidebar starts hidden at every start.
 */
export function layoutText(s, win = window) {
  return JSON.stringify({
    toolbarHeight: TOOLBAR_HEIGHT,
    sidebarVisible: false,
    sidebarWidth: s.fileTreeWidth,
    thumbnailsVisible: s.showThumbnails,
    thumbnailsHeight: s.thumbnailsHeight,
    fitMode: s.fitMode,
    windowWidth: win.innerWidth,
    windowHeight: win.innerHeight,
    pixelRatio: win.devicePixelRatio || 1,
  });
}

/** Writes the layout file now and after each change; a failed write is logged and retried at the next. */
export async function keepLayoutFile() {
  let file;
  try {
    file = (await standardFolders.cacheDir()) + LAYOUT_FILE;
  } catch (error) {
    console.error('Error finding the layout file:', error);
    return;
  }
  let written = null;
  let timer = null;
  const write = async () => {
    timer = null;
    const text = layoutText(state);
    if (text === written) return;
    try {
      await fs.writeFile(file, new TextEncoder().encode(text));
      written = text;
    } catch (error) {
      console.error('Error writing the layout file:', error);
    }
  };
  const schedule = () => {
    clearTimeout(timer);
    timer = setTimeout(write, LAYOUT_WRITE_DELAY_MS);
  };
  watch(() => layoutText(state), schedule);
  window.addEventListener('resize', schedule);
  await write();
}
