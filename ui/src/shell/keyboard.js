// The window's keyboard shortcuts: one key press, one viewer command.
//
// Rows are tried in order and the first whose key (lower-cased) and condition match acts. Ctrl does
// what Cmd does on a Mac keyboard, so either one counts. Operations are started, never awaited.
import { state } from '../core/state.js';
import { LOG_PREFIX } from '../core/log.js';
import { openImageDialog, openFolderDialog } from '../browse/opening.js';
import { toggleFileTree } from '../browse/tree.js';
import { zoomIn, zoomOut, selectFitMode, selectNaturalSize } from '../view/viewport.js';
import { goPrev, goNext } from '../view/navigation.js';
import { toggleFullscreen } from '../view/fullscreen.js';
import { rotateLeft, rotateRight } from '../view/rotation.js';
import { startSlideshow, stopSlideshow, toggleSlideshowPause } from '../view/slideshow.js';
import { toggleThumbnails } from '../thumbs/bar.js';
import { toggleMosaic } from '../thumbs/mosaic.js';
import { toggleInfo } from '../info/panel.js';

const commandHeld = (event) => event.ctrlKey || event.metaKey;
const slideshowRunning = () => state.slideshowRunning;

/** { keys, when?(event), prevent, act? }: a row without `act` matches and does nothing. */
const KEY_ROWS = [
  { keys: ['arrowleft'], prevent: true, act: goPrev },
  { keys: ['arrowright'], prevent: true, act: goNext },
  { keys: ['arrowup'], prevent: true, act: zoomIn },
  { keys: ['arrowdown'], prevent: true, act: zoomOut },
  { keys: ['+', '='], prevent: true, act: zoomIn },
  { keys: ['-'], prevent: true, act: zoomOut },
  { keys: ['0'], when: commandHeld, prevent: true, act: selectFitMode },
  { keys: ['0'], prevent: true, act: selectNaturalSize },
  { keys: ['f'], prevent: true, act: toggleFullscreen },
  { keys: ['i'], prevent: true, act: toggleInfo },
  { keys: ['o'], when: (event) => commandHeld(event) && event.shiftKey, prevent: true, act: openFolderDialog },
  { keys: ['o'], when: commandHeld, prevent: true, act: openImageDialog },
  { keys: ['o'], prevent: false },
  { keys: ['a'], prevent: true, act: selectFitMode },
  { keys: ['l'], prevent: true, act: rotateLeft },
  { keys: ['r'], prevent: true, act: rotateRight },
  { keys: ['t'], prevent: true, act: toggleFileTree },
  { keys: ['m'], prevent: true, act: toggleThumbnails },
  { keys: ['g'], prevent: true, act: toggleMosaic },
  { keys: ['s'], when: slideshowRunning, prevent: true, act: stopSlideshow },
  { keys: ['s'], prevent: true, act: startSlideshow },
  { keys: [' '], when: slideshowRunning, prevent: true, act: toggleSlideshowPause },
  // Without a slideshow, space stays the web view's (a focused check box toggles).
  // Escape undoes one thing per press: the slideshow, else the mosaic, else fullscreen.
  { keys: ['escape'], when: slideshowRunning, prevent: false, act: stopSlideshow },
  { keys: ['escape'], when: () => state.mosaicActive, prevent: false, act: () => { state.mosaicActive = false; } },
  { keys: ['escape'], when: () => state.fullscreenActive, prevent: false, act: toggleFullscreen },
];

const ARROW_KEYS = new Set(['arrowleft', 'arrowright', 'arrowup', 'arrowdown']);

/** Inputs whose keys are not typed text; every other input type takes typing. */
const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'color']);

/** True when the key press goes into something the user is typing in. */
function typedIntoControl(target) {
  if (!target || typeof target !== 'object') return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has(String(target.type).toLowerCase());
}

function start(operation) {
  try {
    operation()?.catch?.((error) => console.error(`${LOG_PREFIX}Key command failed:`, error));
  } catch (error) {
    console.error(`${LOG_PREFIX}Key command failed:`, error);
  }
}

/** The window's "keydown" listener. */
export function handleKeydown(event) {
  if (event.isComposing || event.keyCode === 229) return;
  if (typedIntoControl(event.target)) return;
  const key = String(event.key ?? '').toLowerCase();
  // The focused folder tree moves its selection with the arrows itself.
  if (state.treeFocused && ARROW_KEYS.has(key)) return;
  const row = KEY_ROWS.find((candidate) => candidate.keys.includes(key) && (!candidate.when || candidate.when(event)));
  if (!row) return;
  if (row.prevent) event.preventDefault();
  if (row.act) start(row.act);
}
