// The tree's clicks and keys that load a folder.
import { state } from '../core/state.js';
import { trimTrailingSlash } from '../core/paths.js';
import { loadFolder, pickFolder } from './opening.js';
import { TREE_KEYS, scrollTreeToSelection, toggleFolder, treeKeyAction, visibleTreeFolders } from './tree.js';

/** A click on a folder row: collapse the current expanded folder, else load it (expanding it first). */
async function selectTreeFolder(entry) {
  const folder = trimTrailingSlash(entry.path);
  const expanded = state.expandedFolders.has(folder);
  if (expanded && folder === state.currentFolder) {
    await toggleFolder(folder);
  } else if (expanded) {
    await loadFolder(folder);
  } else {
    await toggleFolder(folder);
    await loadFolder(folder);
  }
}

/** A click on a folder row: the row is selected at once, then the click acts. */
export function clickFolderRow(entry) {
  state.treeSelection = entry.path;
  return selectTreeFolder(entry);
}

/**
 * The tree's own keys. The ones it handles stop here, so the window's keyboard shortcuts
 * (navigation, zoom) do not act on the same press.
 */
export function handleTreeKeydown(event) {
  const handled = TREE_KEYS.includes(event.key);
  if (handled) {
    event.preventDefault();
    event.stopPropagation();
    const action = treeKeyAction({
      key: event.key,
      visible: visibleTreeFolders(state),
      selection: state.treeSelection,
      currentFolder: state.currentFolder,
      isExpanded: (path) => state.expandedFolders.has(path),
    });
    state.treeSelection = action.selection;
    if (action.toggle) toggleFolder(action.toggle);
    if (action.load) loadFolder(action.load);
  }
  scrollTreeToSelection();
}

/** The header's folder button: loads a chosen folder and shows the sidebar. */
export async function chooseRootFolder() {
  const chosen = await pickFolder();
  if (!chosen) return;
  await loadFolder(chosen);
  state.showFileTree = true;
}
