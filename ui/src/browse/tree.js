// The folder tree: listing subfolders, expanding and revealing folders, what a key does to the
// selection, the sidebar's visibility and width.
import { nextTick } from 'vue';
import { state } from '../core/state.js';
import { writePreference } from '../core/prefs.js';
import { resizeDrag } from '../core/resizeDrag.js';
import { fs } from '../native/services.js';
import { invoke } from '../native/channel.js';
import { entryPath, parentPath, sortedByName, trimTrailingSlash } from '../core/paths.js';

const SIDEBAR_MIN_WIDTH = 200;
const SIDEBAR_MAX_WIDTH = 500;

/** "/", then every longer prefix of the folder's path down to the folder itself. */
export function ancestorChain(path) {
  const pieces = trimTrailingSlash(path).split('/').filter((piece) => piece !== '');
  const chain = ['/'];
  for (let i = 1; i <= pieces.length; i += 1) chain.push(`/${pieces.slice(0, i).join('/')}`);
  return chain;
}

/**
 * An entry of a folder listing that the tree shows: a folder, or a link to one (the listing reports
 * the kind of a link's target), whose name is not empty and does not begin with ".".
 */
function isTreeFolder(entry) {
  return typeof entry.name === 'string' && entry.name !== '' && !entry.name.startsWith('.') && entry.isDirectory === true;
}

/**
 * The sorted subfolders of a folder, kept in `folderContents`; an empty list when listing fails.
 * `entries`: the folder's listing when the caller has read it already.
 */
export async function listSubfolders(path, entries = null) {
  const folder = trimTrailingSlash(path);
  try {
    const candidates = (entries ?? (await fs.readDir(folder)))
      .filter(isTreeFolder)
      .map((entry) => ({ name: entry.name, path: entryPath(folder, entry), isDir: true }));
    const hidden = new Set(await invoke('get_hidden_paths', { paths: candidates.map((entry) => entry.path) }));
    const subfolders = sortedByName(candidates.filter((entry) => !hidden.has(entry.path)));
    state.folderContents.set(folder, subfolders);
    return subfolders;
  } catch (error) {
    console.error('Error loading folder tree:', error);
    return [];
  }
}

/** Collapses an expanded folder, or expands it and lists it the first time. */
export async function toggleFolder(path) {
  const folder = trimTrailingSlash(path);
  if (state.expandedFolders.has(folder)) {
    state.expandedFolders.delete(folder);
    return;
  }
  state.expandedFolders.add(folder);
  if (!state.folderContents.has(folder)) await listSubfolders(folder);
}

/** A click on the root row only expands or collapses it, and selects it; it never loads the root. */
export function clickRootRow() {
  state.treeSelection = state.treeRoot;
  return toggleFolder(state.treeRoot);
}

/**
 * Expands and lists "/" and every ancestor of the folder down to the folder, then centres it.
 * `entries`: the folder's own listing when the caller has read it, so that it is not read again.
 */
export async function revealPath(path, { entries = null } = {}) {
  const target = trimTrailingSlash(path);
  for (const folder of ancestorChain(path)) {
    state.expandedFolders.add(folder);
    if (!state.folderContents.has(folder)) await listSubfolders(folder, folder === target ? entries : null);
  }
  scrollTreeToCurrent();
}

async function centreRow(rowClass, onlyWhenHidden) {
  await nextTick();
  const content = document.querySelector('.file-tree-content');
  const row = content?.querySelector(`.tree-item.${rowClass}`);
  if (!row) return;
  const box = content.getBoundingClientRect();
  const rowBox = row.getBoundingClientRect();
  if (onlyWhenHidden && rowBox.top >= box.top && rowBox.bottom <= box.bottom) return;
  content.scrollTo({ top: content.scrollTop + (rowBox.top - box.top) - box.height / 2, behavior: 'smooth' });
}

/** Brings the current folder's row to the middle of the tree, when it has a row. */
export function scrollTreeToCurrent() {
  return centreRow('current', false);
}

/** Brings the selected row to the middle of the tree when it is not wholly visible. */
export function scrollTreeToSelection() {
  return centreRow('selected', true);
}

/** The paths of the rows shown, depth first from the root. */
export function visibleTreeFolders({ treeRoot, expandedFolders, folderContents }) {
  const visible = [];
  const walk = (path) => {
    visible.push(path);
    if (!expandedFolders.has(path)) return;
    for (const child of folderContents.get(path) ?? []) walk(child.path);
  };
  if (treeRoot) walk(treeRoot);
  return visible;
}

/** The keys that the tree acts on while it has the keyboard focus. */
export const TREE_KEYS = Object.freeze(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Enter']);

/**
 * What a key does in the tree: the new selection, and a folder to toggle or to load (or null).
 * `visible` is the list of visible folders; `isExpanded(path)` tells whether a folder is expanded.
 */
export function treeKeyAction({ key, visible, selection, currentFolder, isExpanded }) {
  const action = { selection, toggle: null, load: null };
  if (visible.length === 0) return action;
  if (selection === null || !visible.includes(selection)) action.selection = currentFolder ?? visible[0];
  const k = visible.indexOf(action.selection);
  const selected = action.selection;
  switch (key) {
    case 'ArrowUp':
      if (k > 0) action.selection = visible[k - 1];
      break;
    case 'ArrowDown':
      if (k < visible.length - 1) action.selection = visible[k + 1];
      break;
    case 'ArrowRight':
      if (selected && !isExpanded(selected)) action.toggle = selected;
      break;
    case 'ArrowLeft':
      if (!selected) break;
      if (isExpanded(selected)) action.toggle = selected;
      else if (visible.includes(parentPath(selected))) action.selection = parentPath(selected);
      break;
    case 'Enter':
      if (selected) action.load = selected;
      break;
    default:
      break;
  }
  return action;
}

/** Shows or hides the sidebar; a sidebar that appears centres the current folder. */
export function toggleFileTree() {
  state.showFileTree = !state.showFileTree;
  if (state.showFileTree && state.currentFolder) scrollTreeToCurrent();
}

/** The sidebar's width for a pointer at `x` px from the window's left edge. */
export function clampSidebarWidth(x) {
  return Math.round(Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, x)));
}

export const {
  start: startSidebarResize,
  move: resizeSidebar,
  end: endSidebarResize,
} = resizeDrag('resizingSidebar', (event) => {
  state.fileTreeWidth = clampSidebarWidth(event.clientX);
  writePreference('fileTreeWidth', state.fileTreeWidth);
});
