// Quick access: the user's list of folders below the tree, stored whole after every change, and
// its reordering by dragging with the mouse.
import { plain, quickAccessContainerRef, state } from '../core/state.js';
import { readPreference, writePreference } from '../core/prefs.js';
import { t } from '../core/i18n.js';
import { loadFolder } from './opening.js';
import { scrollTreeToCurrent } from './tree.js';

/** Puts the stored list into `quickAccess`; false (list untouched) when there is none usable. */
export function loadQuickAccess() {
  const list = readPreference('quickAccess');
  if (list === null) return false;
  state.quickAccess = list;
  return true;
}

function saveQuickAccess() {
  writePreference('quickAccess', state.quickAccess);
}

const QUICK_ACCESS_ICONS = ['home', 'desktop', 'image', 'download', 'disk'];

/** The icon of a quick-access entry: its own when it names one, else the folder. */
export function quickAccessIconName(icon) {
  return QUICK_ACCESS_ICONS.includes(icon) ? icon : 'folder';
}

/** The last "/"-separated piece of a path, or the whole path when that piece is empty. */
function lastPiece(path) {
  const piece = path.slice(path.lastIndexOf('/') + 1);
  return piece === '' ? path : piece;
}

/** Appends a folder once (an entry with the same path is left alone). */
export function addToQuickAccess(path) {
  if (state.quickAccess.some((entry) => entry.path === path)) return;
  state.quickAccess.push({ name: lastPiece(path), path, icon: 'folder' });
  saveQuickAccess();
}

/** Removes the folder's entries once the user has confirmed. */
export function removeQuickAccess(path) {
  const entry = state.quickAccess.find((candidate) => candidate.path === path);
  if (!entry) return;
  if (!window.confirm(t('confirmRemoveQuickAccess', { name: entry.name }))) return;
  state.quickAccess = state.quickAccess.filter((candidate) => candidate.path !== path);
  saveQuickAccess();
}

async function loadQuickAccessFolder(entry) {
  await loadFolder(entry.path);
  state.treeSelection = entry.path;
  scrollTreeToCurrent();
}

/** A click on an entry loads its folder, unless the click ends a drag. */
export function openQuickAccessEntry(entry) {
  if (plain.quickAccessMoved) {
    plain.quickAccessMoved = false;
    return;
  }
  loadQuickAccessFolder(entry);
}

/**
 * The drop index for a pointer at viewport height `y`: the index of the first row whose vertical
 * middle lies below the pointer, or the number of rows (the end).
 */
export function dropIndexFor(rowRects, y) {
  const index = rowRects.findIndex((rect) => rect.top + rect.height / 2 > y);
  return index < 0 ? rowRects.length : index;
}

/** The list after moving the entry at `from` so that it lands before the entry at `to`. */
export function reorderedList(list, from, to) {
  const copy = list.slice();
  const [moved] = copy.splice(from, 1);
  const target = Math.min(from < to ? to - 1 : to, copy.length);
  copy.splice(target, 0, moved);
  return copy;
}

function moveQuickAccessDrag(event) {
  if (plain.quickAccessPressed === null) return;
  if (!state.quickAccessDragging) {
    state.quickAccessDragging = true;
    state.quickAccessDragged = plain.quickAccessPressed;
    plain.quickAccessMoved = true;
  }
  const container = quickAccessContainerRef.value;
  if (!container) return;
  const rows = [...container.querySelectorAll('.quick-access-item')].map((row) => row.getBoundingClientRect());
  state.quickAccessDragOver = dropIndexFor(rows, event.clientY);
}

function endQuickAccessDrag() {
  document.removeEventListener('mousemove', moveQuickAccessDrag);
  document.removeEventListener('mouseup', endQuickAccessDrag);
  const from = state.quickAccessDragged;
  const to = state.quickAccessDragOver;
  if (state.quickAccessDragging && from !== null && to !== null && from !== to) {
    state.quickAccess = reorderedList(state.quickAccess, from, to);
    saveQuickAccess();
  }
  state.quickAccessDragOver = null;
  state.quickAccessDragged = null;
  state.quickAccessDragging = false;
  plain.quickAccessPressed = null;
}

export function startQuickAccessDrag(event, index) {
  if (event.button !== 0) return;
  plain.quickAccessPressed = index;
  plain.quickAccessMoved = false;
  document.addEventListener('mousemove', moveQuickAccessDrag);
  document.addEventListener('mouseup', endQuickAccessDrag);
}
