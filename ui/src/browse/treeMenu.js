// The folder rows' context menu: one for the whole tree, so that only one is ever open. The next
// click anywhere, or Escape, closes it.
import { reactive } from 'vue';

export const treeMenu = reactive({ path: null, x: 0, y: 0 });

// A click closes the menu only when its press came after the menu opened: the release of the
// press that opened it (which some input paths report as a click) leaves it open.
let pressedSinceOpen = false;

function onDocumentPress() {
  pressedSinceOpen = true;
}

function onDocumentClick() {
  if (pressedSinceOpen) closeTreeMenu();
}

function onDocumentKeydown(event) {
  if (event.key !== 'Escape') return;
  // Escape closes the menu and nothing else (not the mosaic, not fullscreen).
  event.stopPropagation();
  closeTreeMenu();
}

function removeClosers() {
  document.removeEventListener('mousedown', onDocumentPress, true);
  document.removeEventListener('click', onDocumentClick);
  document.removeEventListener('keydown', onDocumentKeydown);
}

export function closeTreeMenu() {
  treeMenu.path = null;
  removeClosers();
}

/** Shows the menu of the folder at `path` at a viewport position, in place of any open one. */
export function openTreeMenu(path, x, y) {
  removeClosers();
  Object.assign(treeMenu, { path, x, y });
  pressedSinceOpen = false;
  document.addEventListener('mousedown', onDocumentPress, true);
  document.addEventListener('click', onDocumentClick);
  document.addEventListener('keydown', onDocumentKeydown);
}
