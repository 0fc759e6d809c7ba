import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { entry, installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { resetState, state } from '../core/state.js';
import { loadFolder } from './opening.js';
import { clickRootRow, toggleFolder } from './tree.js';
import { clickFolderRow, handleTreeKeydown } from './treeActions.js';

vi.mock('./opening.js', () => ({ loadFolder: vi.fn(async () => {}) }));

const HOME = '/home/me';
const B = `${HOME}/B`;

beforeEach(() => {
  localStorage.clear();
  resetState();
  vi.mocked(loadFolder).mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const names = (list) => list.map((folder) => folder.name);

describe('clicks on rows', () => {
  const DOCS = `${HOME}/Documents`;

  beforeEach(() => {
    installFakeShell({ folders: { [HOME]: [entry.folder('Documents')], [DOCS]: [entry.folder('Letters')] } });
    state.treeRoot = HOME;
  });

  it.each([
    // expanded before, current, expanded after, loaded
    [false, false, true, true],
    [false, true, true, true],
    [true, true, false, false],
    [true, false, true, true],
  ])('a folder row expanded=%s current=%s: expanded after %s, loaded %s', async (expanded, current, expandedAfter, loads) => {
    if (expanded) await toggleFolder(DOCS);
    if (current) state.currentFolder = DOCS;
    await clickFolderRow({ name: 'Documents', path: DOCS, isDir: true });
    expect(state.treeSelection).toBe(DOCS);
    expect(state.expandedFolders.has(DOCS)).toBe(expandedAfter);
    expect(vi.mocked(loadFolder).mock.calls).toEqual(loads ? [[DOCS]] : []);
    if (expandedAfter) expect(names(state.folderContents.get(DOCS))).toEqual(['Letters']);
  });

  it('three clicks on a folder: expand and load, collapse, expand and load', async () => {
    vi.mocked(loadFolder).mockImplementation(async (path) => {
      state.currentFolder = path;
    });
    const row = { name: 'Documents', path: DOCS, isDir: true };
    const seen = [];
    for (let i = 0; i < 3; i += 1) {
      await clickFolderRow(row);
      seen.push([state.expandedFolders.has(DOCS), vi.mocked(loadFolder).mock.calls.length]);
    }
    expect(seen).toEqual([
      [true, 1],
      [false, 1],
      [true, 2],
    ]);
  });

  it.each([
    [false, true],
    [true, false],
  ])('the root row (expanded=%s) only toggles to %s and selects the root', async (expanded, expandedAfter) => {
    if (expanded) await toggleFolder(HOME);
    await clickRootRow();
    expect(state.expandedFolders.has(HOME)).toBe(expandedAfter);
    expect(state.treeSelection).toBe(HOME);
    expect(loadFolder).not.toHaveBeenCalled();
  });
});

describe('the tree keys', () => {
  it.each([
    ['ArrowUp', true],
    ['ArrowDown', true],
    ['ArrowLeft', true],
    ['ArrowRight', true],
    ['Enter', true],
    ['t', false],
    ['Escape', false],
  ])('%s pressed in the tree stops there: %s', (key, stops) => {
    installFakeShell({ folders: {} });
    Object.assign(state, { treeRoot: HOME, treeSelection: B });
    const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true });
    const windowListener = vi.fn();
    const target = document.createElement('div');
    document.body.append(target);
    target.addEventListener('keydown', handleTreeKeydown);
    window.addEventListener('keydown', windowListener);
    target.dispatchEvent(event);
    window.removeEventListener('keydown', windowListener);
    target.remove();
    expect(windowListener).toHaveBeenCalledTimes(stops ? 0 : 1);
    expect(event.defaultPrevented).toBe(stops);
  });

  it('Enter loads the selected folder', () => {
    installFakeShell({ folders: {} });
    Object.assign(state, { treeRoot: HOME, treeSelection: HOME });
    handleTreeKeydown(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    expect(loadFolder).toHaveBeenCalledWith(HOME);
  });
});
