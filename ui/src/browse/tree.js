// The folder tree: listing subfolders, expanding and revealing folders, the clicks and keys of the
// rows, the sidebar's visibility and width.
import { nextTick } from 'vue';
import { state } from '../shell/state.js';
import { writeNumber } from '../shell/prefs.js';
import { resizeDrag } from '../shell/resizeDrag.js';
import { fs, dialog } from '../native/services.js';
import { invoke } from '../native/channel.js';
import { loadFolder } from './opening.js';

export const SIDEBAR_MIN_WIDTH = 200;
export const SIDEBAR_MAX_WIDTH = 500;

/** Drops one trailing "/" unless the path is exactly "/". */
export function trimTrailingSlash(path) {
  return path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
}

/** The path of `name` inside `folder` ("/" joins without doubling in the root folder). */
export function childPath(folder, name) {
  return folder === '/' ? `/${name}` : `${folder}/${name}`;
}

// A path whose bytes are not UTF-8 crosses the channel as its file:// URI, each byte other than
// letters, digits, "-._~" and "/" written %XX; every other path as its text.
const FILE_URI = 'file://';
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

/** True for a path in the URI form. */
export const isUriPath = (path) => path.startsWith(FILE_URI);

/** A path in the native side's form: a URI whose bytes are UTF-8 after all (a folder of a file with a Latin-1 name) becomes its text. */
export function channelPath(path) {
  if (!isUriPath(path)) return path;
  const text = path.slice(FILE_URI.length);
  const bytes = [];
  for (let i = 0; i < text.length; ) {
    const escape = text.slice(i, i + 3);
    if (/^%[0-9A-Fa-f]{2}$/.test(escape)) {
      bytes.push(parseInt(escape.slice(1), 16));
      i += 3;
    } else {
      const character = String.fromCodePoint(text.codePointAt(i));
      bytes.push(...new TextEncoder().encode(character));
      i += character.length;
    }
  }
  try {
    const text = strictUtf8.decode(Uint8Array.from(bytes));
    return isUriPath(text) ? path : text;
  } catch {
    return path;
  }
}

/** The path of a folder listing's entry: the one it carries (a name that joining cannot give), or the folder's joined with its name. */
export const entryPath = (folder, entry) => (typeof entry.path === 'string' ? entry.path : childPath(folder, entry.name));

/** The text before the last "/", or "/" when that is empty. */
export function parentPath(path) {
  const slash = path.lastIndexOf('/');
  return slash <= 0 ? '/' : path.slice(0, slash);
}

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
export function isTreeFolder(entry) {
  return typeof entry.name === 'string' && entry.name !== '' && !entry.name.startsWith('.') && entry.isDirectory === true;
}

// The web platform's comparison for the default locale and options: no numeric ordering.
const compareNames = new Intl.Collator().compare;

/** The order of folders and images: by name. */
const byName = (a, b) => compareNames(a.name, b.name);

/**
 * A copy of `list` in the order `byName` sorts it, found faster: names in code-unit order (which
 * the built-in sort gives quickly) are often in the collator's order already, as a camera's are,
 * and n - 1 comparisons prove it where a sort with the collator makes n log n. When they are not,
 * or two names tie, the collator sorts the list as it came.
 */
export function sortedByName(list) {
  const byText = new Map(list.map((entry) => [entry.name, entry]));
  if (byText.size === list.length) {
    const names = [...byText.keys()].sort();
    const ordered = names.every((name, i) => i === 0 || compareNames(names[i - 1], name) < 0);
    if (ordered) return names.map((name) => byText.get(name));
  }
  return [...list].sort(byName);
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

/** A click on a folder row: collapse the current expanded folder, else load it (expanding it first). */
export async function selectTreeFolder(entry) {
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

/** Shows or hides the sidebar; a sidebar that appears centres the current folder. */
export function toggleFileTree() {
  state.showFileTree = !state.showFileTree;
  if (state.showFileTree && state.currentFolder) scrollTreeToCurrent();
}

/** The header's folder button: loads a chosen folder and shows the sidebar. */
export async function chooseRootFolder() {
  const chosen = await dialog.open({ directory: true, multiple: false });
  if (typeof chosen !== 'string') return;
  await loadFolder(chosen);
  state.showFileTree = true;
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
  writeNumber('varlo-fileTreeWidth', state.fileTreeWidth);
});
