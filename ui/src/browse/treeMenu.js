// The folder rows' context menu: one for the whole tree, so that only one is ever open. A click
// anywhere or Escape closes it.
import { reactive } from 'vue';

export const treeMenu = reactive({ path: null, x: 0, y: 0 });

let armTimer = null;

function onDocumentClick() {
  closeTreeMenu();
}

function onDocumentKeydown(event) {
  if (event.key !== 'Escape') return;
  // Escape closes the menu and nothing else (not the mosaic, not fullscreen).
  event.stopPropagation();
  closeTreeMenu();
}

function removeClosers() {
  clearTimeout(armTimer);
  armTimer = null;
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
  document.addEventListener('keydown', onDocumentKeydown);
  // The click listener comes one turn later, so that the press that opened the menu does not close it.
  armTimer = setTimeout(() => {
    armTimer = null;
    document.addEventListener('click', onDocumentClick, { once: true });
  }, 0);
}
