import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { plain, quickAccessContainerRef, resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';
import { loadFolder } from './opening.js';
import {
  addToQuickAccess,
  dropIndexFor,
  loadQuickAccess,
  openQuickAccessEntry,
  quickAccessIconName,
  removeQuickAccess,
  reorderedList,
  startQuickAccessDrag,
} from './quickAccess.js';
import { parseStoredQuickAccess } from '../core/prefs.js';

vi.mock('./opening.js', () => ({ loadFolder: vi.fn(async () => {}) }));

const KEY = 'varlo-quickAccess';
const folderEntry = (name) => ({ name, path: `/data/${name}`, icon: 'folder' });
const ABCD = ['A', 'B', 'C', 'D'].map(folderEntry);
const stored = () => JSON.parse(localStorage.getItem(KEY));
const order = () => state.quickAccess.map((entry) => entry.name);

beforeEach(() => {
  localStorage.clear();
  resetState();
  vi.mocked(loadFolder).mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  quickAccessContainerRef.value?.remove();
});

describe('loading the stored list', () => {
  const list = [{ name: 'me', path: '/home/me', icon: 'home' }];
  it.each([
    ['absent', null, null],
    ['empty', '', null],
    ['not JSON', '[{', null],
    ['a list of entries', JSON.stringify(list), list],
    ['an empty list', '[]', []],
    ['a list with an unknown icon', '[{"name":"x","path":"/x","icon":"star"}]', [{ name: 'x', path: '/x', icon: 'star' }]],
    ['JSON that is not a list', '{"name":"x","path":"/x"}', null],
    ['a list with an entry without a path', '[{"name":"x"}]', null],
    ['a list with a number for a name', '[{"name":3,"path":"/x"}]', null],
    ['a list holding null', '[null]', null],
  ])('%s', (_, text, expected) => {
    if (text !== null) localStorage.setItem(KEY, text);
    state.quickAccess = [folderEntry('before')];
    expect(parseStoredQuickAccess(text)).toEqual(expected);
    expect(loadQuickAccess()).toBe(expected !== null);
    expect(state.quickAccess).toEqual(expected ?? [folderEntry('before')]);
  });

  it('never writes the key while the list has not changed', () => {
    loadQuickAccess();
    state.quickAccess = ABCD.slice();
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe('adding and removing', () => {
  it.each([
    ['/Users/me/Projects', 'Projects'],
    ['/', '/'],
    ['/data/', '/data/'],
  ])('adding %j appends an entry named %j with the folder icon and stores the list', (path, name) => {
    state.quickAccess = [folderEntry('A')];
    addToQuickAccess(path);
    expect(state.quickAccess.at(-1)).toEqual({ name, path, icon: 'folder' });
    expect(stored()).toEqual([folderEntry('A'), { name, path, icon: 'folder' }]);
  });

  it('adding a path that is already there changes nothing and stores nothing', () => {
    state.quickAccess = ABCD.slice();
    addToQuickAccess('/data/B');
    expect(order()).toEqual(['A', 'B', 'C', 'D']);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    [true, ['A', 'C', 'D'], true],
    [false, ['A', 'B', 'C', 'D'], false],
  ])('removing after the answer %s leaves %j (stored: %s)', (answer, expected, isStored) => {
    setLocale('en');
    const confirm = vi.fn(() => answer);
    vi.stubGlobal('confirm', confirm);
    state.quickAccess = ABCD.slice();
    removeQuickAccess('/data/B');
    expect(confirm).toHaveBeenCalledWith('Remove "B" from quick access?');
    expect(order()).toEqual(expected);
    expect(localStorage.getItem(KEY) !== null).toBe(isStored);
    if (isStored) expect(stored().map((entry) => entry.name)).toEqual(expected);
  });

  it('removing a path that is not in the list asks nothing', () => {
    const confirm = vi.fn();
    vi.stubGlobal('confirm', confirm);
    state.quickAccess = ABCD.slice();
    removeQuickAccess('/elsewhere');
    expect(confirm).not.toHaveBeenCalled();
  });
});

describe('the drop index', () => {
  const rows = [0, 30, 60, 90].map((top) => ({ top, height: 30 }));
  it.each([
    [-5, 0],
    [14, 0],
    [15, 1],
    [44, 1],
    [90, 3],
    [104, 3],
    [105, 4],
    [500, 4],
  ])('a pointer at y=%d drops at %d', (y, index) => {
    expect(dropIndexFor(rows, y)).toBe(index);
  });

  it('an empty list drops at its end', () => {
    expect(dropIndexFor([], 10)).toBe(0);
  });

  it.each([
    [0, 3, ['B', 'C', 'A', 'D']],
    [3, 1, ['A', 'D', 'B', 'C']],
    [3, 4, ['A', 'B', 'C', 'D']],
    [1, 2, ['A', 'B', 'C', 'D']],
    [2, 0, ['C', 'A', 'B', 'D']],
  ])('moving %d before %d gives %j', (from, to, expected) => {
    expect(reorderedList(ABCD, from, to).map((entry) => entry.name)).toEqual(expected);
  });
});

describe('dragging entries', () => {
  // Four rows 30 px high from the top of the viewport: their middles are at 15, 45, 75 and 105.
  function showRows() {
    const container = document.createElement('div');
    state.quickAccess.forEach((_, index) => {
      const row = document.createElement('div');
      row.className = 'quick-access-item';
      row.getBoundingClientRect = () => ({ top: index * 30, height: 30, bottom: index * 30 + 30 });
      container.append(row);
    });
    document.body.append(container);
    quickAccessContainerRef.value = container;
  }

  function drag(from, ...pointerYs) {
    startQuickAccessDrag(new MouseEvent('mousedown', { button: 0 }), from);
    for (const clientY of pointerYs) document.dispatchEvent(new MouseEvent('mousemove', { clientY }));
    document.dispatchEvent(new MouseEvent('mouseup'));
  }

  beforeEach(() => {
    state.quickAccess = ABCD.slice();
    showRows();
  });

  it.each([
    ['A, released between the middles of C and D', 0, 90, ['B', 'C', 'A', 'D'], true],
    ['D, released between the middles of A and B', 3, 30, ['A', 'D', 'B', 'C'], true],
    ['D, released below the last middle', 3, 110, ['A', 'B', 'C', 'D'], true],
    ['B, released just below its own middle', 1, 50, ['A', 'B', 'C', 'D'], true],
    ['B, released on its own drop index', 1, 40, ['A', 'B', 'C', 'D'], false],
  ])('dragging %s', (_, from, y, expected, isStored) => {
    drag(from, y);
    expect(order()).toEqual(expected);
    expect(localStorage.getItem(KEY) !== null).toBe(isStored);
    if (isStored) expect(stored().map((entry) => entry.name)).toEqual(expected);
    expect([state.quickAccessDragging, state.quickAccessDragged, state.quickAccessDragOver, plain.quickAccessPressed]).toEqual([
      false,
      null,
      null,
      null,
    ]);
  });

  it('shows the drag while it is under way', () => {
    startQuickAccessDrag(new MouseEvent('mousedown', { button: 0 }), 2);
    document.dispatchEvent(new MouseEvent('mousemove', { clientY: 10 }));
    expect([state.quickAccessDragging, state.quickAccessDragged, state.quickAccessDragOver]).toEqual([true, 2, 0]);
    document.dispatchEvent(new MouseEvent('mouseup'));
  });

  it('a press with another button starts nothing', () => {
    startQuickAccessDrag(new MouseEvent('mousedown', { button: 2 }), 0);
    document.dispatchEvent(new MouseEvent('mousemove', { clientY: 90 }));
    expect(state.quickAccessDragging).toBe(false);
    expect(plain.quickAccessPressed).toBeNull();
  });

  it('the click after a one-pixel drag is swallowed; the next plain click loads the folder', async () => {
    drag(1, 46);
    openQuickAccessEntry(state.quickAccess[1]);
    expect(loadFolder).not.toHaveBeenCalled();
    expect(order()).toEqual(['A', 'B', 'C', 'D']);

    drag(1);
    openQuickAccessEntry(state.quickAccess[1]);
    await vi.waitFor(() => expect(state.treeSelection).toBe('/data/B'));
    expect(loadFolder).toHaveBeenCalledWith('/data/B');
  });
});

describe('entry icons', () => {
  it.each([
    ['home', 'home'],
    ['desktop', 'desktop'],
    ['folder', 'folder'],
    ['image', 'image'],
    ['download', 'download'],
    ['disk', 'disk'],
    ['star', 'folder'],
    [undefined, 'folder'],
  ])('%j is drawn as %j', (icon, drawn) => {
    expect(quickAccessIconName(icon)).toBe(drawn);
  });
});
