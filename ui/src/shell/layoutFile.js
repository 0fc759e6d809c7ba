// The layout file: what the native side needs to draw the launch picture where the page will put
// it at its next start, written to the cache folder whenever it changes.
import { watch } from 'vue';
import { locale } from '../core/i18n.js';
import { state } from '../core/state.js';
import { fs, path as standardFolders } from '../native/services.js';
import { TOOLBAR_HEIGHT } from '../view/viewport.js';

const LAYOUT_FILE = '/com.varlo.viewer/layout.json';
/** Changes that come in a burst (a resize drag) are written once. */
const LAYOUT_WRITE_DELAY_MS = 300;

/** The flex items of `row`: its children, and the children of a child that is displayed as its contents. */
function flexItems(row) {
  return [...row.children].flatMap((child) => (getComputedStyle(child).display === 'contents' ? flexItems(child) : [child]));
}

/** The width of one digit in the font of `element`, measured on a hidden copy of it. */
function digitWidthOf(element) {
  const probe = element.cloneNode(false);
  probe.textContent = '0000000000';
  probe.style.cssText = 'position: absolute; visibility: hidden';
  element.after(probe);
  const width = probe.getBoundingClientRect().width / 10;
  probe.remove();
  return width;
}

const px = (value) => Number.parseFloat(value) || 0;

/**
 * The toolbar as a row that wraps, which lets the native side find its height at any window
 * width: each item's margin box, the gap, the padding, the least height, and the image counter,
 * whose width follows its digits. Null while the toolbar is not shown.
 */
export function toolbarGeometry(bar = document.querySelector('.toolbar'), digitWidth = digitWidthOf) {
  if (!bar) return null;
  const style = getComputedStyle(bar);
  const geometry = {
    items: [],
    gap: px(style.columnGap),
    paddingX: px(style.paddingLeft) + px(style.paddingRight) + px(style.borderLeftWidth) + px(style.borderRightWidth),
    paddingY: px(style.paddingTop) + px(style.paddingBottom) + px(style.borderTopWidth) + px(style.borderBottomWidth),
    minHeight: px(style.minHeight),
  };
  for (const item of flexItems(bar)) {
    const box = item.getBoundingClientRect();
    const itemStyle = getComputedStyle(item);
    // The right group's automatic margin only pushes it to its row's end: it takes no room when
    // the row breaks.
    const margins = item.classList.contains('toolbar-right') ? 0 : px(itemStyle.marginLeft) + px(itemStyle.marginRight);
    const height = box.height + px(itemStyle.marginTop) + px(itemStyle.marginBottom);
    if (item.classList.contains('image-counter')) {
      geometry.counter = geometry.items.length;
      geometry.counterDigits = item.textContent.replace(/\D/g, '').length;
      geometry.digitWidth = digitWidth(item);
    }
    geometry.items.push([box.width + margins, height]);
  }
  return geometry;
}

/**
 * The layout the page starts with, as the file holds it, and the window's size, which lets the
 * native side choose its decode before the window exists, with its pixel ratio. The sidebar starts hidden at every start.
 * `toolbar` is the toolbar's geometry (toolbarGeometry), left out while it is unknown.
 */
export function layoutText(s, win = window, toolbar = null) {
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
    infoVisible: s.showInfo,
    ...(toolbar && { toolbar }),
  });
}

/**
 * Writes the layout file now and after each change; a failed write is logged and retried at the
 * next. Answers the function that stops keeping it (the page's shutdown calls it).
 */
export function keepLayoutFile() {
  let stopped = false;
  let timer = null;
  const stops = [];
  const stop = () => {
    stopped = true;
    clearTimeout(timer);
    for (const each of stops.splice(0)) each();
  };
  (async () => {
    let file;
    try {
      file = (await standardFolders.cacheDir()) + LAYOUT_FILE;
    } catch (error) {
      console.error('Error finding the layout file:', error);
      return;
    }
    if (stopped) return;
    let written = null;
    // The last toolbar seen, kept while an empty folder shows none.
    let toolbar = null;
    const write = async () => {
      timer = null;
      toolbar = toolbarGeometry() ?? toolbar;
      const text = layoutText(state, window, toolbar);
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
    stops.push(watch(() => layoutText(state), schedule));
    // What changes the toolbar's items: the image counter and the language of its label.
    stops.push(watch(() => [state.currentIndex, state.images.length, locale.value], schedule));
    window.addEventListener('resize', schedule);
    stops.push(() => window.removeEventListener('resize', schedule));
    await write();
  })();
  return stop;
}
