import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { entry, installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { resetState, state } from '../shell/state.js';
import { loadFolder } from './opening.js';
import {
  ancestorChain,
  clampSidebarWidth,
  clickFolderRow,
  clickRootRow,
  endSidebarResize,
  handleTreeKeydown,
  listSubfolders,
  parentPath,
  resizeSidebar,
  revealPath,
  sortedByName,
  startSidebarResize,
  toggleFolder,
  treeKeyAction,
  trimTrailingSlash,
  visibleTreeFolders,
} from './tree.js';

vi.mock('./opening.js', () => ({ loadFolder: vi.fn(async () => {}) }));

const HOME = '/home/me';
let consoleError;

beforeEach(() => {
  localStorage.clear();
  resetState();
  vi.mocked(loadFolder).mockClear();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  removeFakeShell();
  consoleError.mockRestore();
});

const names = (list) => list.map((folder) => folder.name);

describe('path helpers', () => {
  it.each([
    ['/home/me/', '/home/me'],
    ['/home/me', '/home/me'],
    ['/', '/'],
    ['/a//', '/a/'],
  ])('trimTrailingSlash(%j) is %j', (path, expected) => {
    expect(trimTrailingSlash(path)).toBe(expected);
  });

  it.each([
    ['/home/me/Pictures', '/home/me'],
    ['/home', '/'],
    ['/', '/'],
  ])('the parent of %j is %j', (path, expected) => {
    expect(parentPath(path)).toBe(expected);
  });

  it.each([
    ['/Users/me/Pictures', ['/', '/Users', '/Users/me', '/Users/me/Pictures']],
    ['/Users/me/Pictures/', ['/', '/Users', '/Users/me', '/Users/me/Pictures']],
    ['/', ['/']],
  ])('the folders revealed for %j', (path, expected) => {
    expect(ancestorChain(path)).toEqual(expected);
  });
});

describe('listing the subfolders of a folder', () => {
  it.each([
    ['a plain folder', entry.folder('Documents'), true],
    ['a folder whose name begins with "."', entry.folder('.config'), false],
    ['a folder listed in .hidden', entry.folder('Secret'), false],
    ['a link to a folder', entry.linkToFolder('Shared'), true],
    ['a file', entry.file('notes.txt'), false],
    ['an entry with an empty name', entry.folder(''), false],
    ['a link to a file', entry.linkToFile('latest.jpg'), false],
    ['a broken link', entry.brokenLink('gone'), false],
    ['a special file', entry.special('fifo'), false],
  ])('%s: listed %s', async (_, listed, shown) => {
    installFakeShell({ folders: { [HOME]: [listed] }, hidden: [`${HOME}/Secret`] });
    const subfolders = await listSubfolders(HOME);
    expect(names(subfolders)).toEqual(shown ? [listed.name] : []);
    expect(subfolders.every((folder) => folder.isDir === true)).toBe(true);
  });

  it('asks for the hidden flag once, with every candidate, and stores the sorted rest', async () => {
    const shell = installFakeShell({
      folders: {
        [HOME]: [
          entry.folder('Pictures'),
          entry.folder('Secret'),
          entry.file('a.txt'),
          entry.linkToFolder('Music'),
          entry.folder('.cache'),
          entry.folder('Documents'),
        ],
      },
      hidden: [`${HOME}/Secret`],
    });
    const subfolders = await listSubfolders(`${HOME}/`);
    expect(shell.callsOf('get_hidden_paths')).toEqual([
      { cmd: 'get_hidden_paths', args: { paths: [`${HOME}/Pictures`, `${HOME}/Secret`, `${HOME}/Music`, `${HOME}/Documents`] } },
    ]);
    expect(subfolders).toEqual([
      { name: 'Documents', path: `${HOME}/Documents`, isDir: true },
      { name: 'Music', path: `${HOME}/Music`, isDir: true },
      { name: 'Pictures', path: `${HOME}/Pictures`, isDir: true },
    ]);
    expect(state.folderContents.get(HOME)).toEqual(subfolders);
  });

  it('asks for the hidden flag even when there is no candidate', async () => {
    const shell = installFakeShell({ folders: { [HOME]: [entry.file('a.jpg')] } });
    expect(await listSubfolders(HOME)).toEqual([]);
    expect(shell.callsOf('get_hidden_paths')).toEqual([{ cmd: 'get_hidden_paths', args: { paths: [] } }]);
    expect(state.folderContents.get(HOME)).toEqual([]);
  });

  it('sorts by the locale-aware comparison, one character at a time', async () => {
    const folderNames = ['cherry', 'IMG_9', 'Berry', 'berry', 'IMG_10', 'Éclair', 'apple'];
    installFakeShell({ folders: { [HOME]: folderNames.map(entry.folder) } });
    expect(names(await listSubfolders(HOME))).toEqual(['apple', 'berry', 'Berry', 'cherry', 'Éclair', 'IMG_10', 'IMG_9']);
  });

  it('joins the root folder\'s subfolders with a single "/"', async () => {
    installFakeShell({ folders: { '/': [entry.folder('usr'), entry.folder('home')] } });
    expect((await listSubfolders('/')).map((folder) => folder.path)).toEqual(['/home', '/usr']);
  });

  it.each([
    ['the folder cannot be read', 'plugin:fs|read_dir'],
    ['the hidden-flag command fails', 'get_hidden_paths'],
  ])('when %s: an empty list, a console line, nothing stored, retried on the next expand', async (_, failing) => {
    const shell = installFakeShell({ folders: { [HOME]: [entry.folder('Documents')] }, failing: { [failing]: 'refused' } });
    expect(await listSubfolders(HOME)).toEqual([]);
    expect(consoleError).toHaveBeenCalledWith('Error loading folder tree:', expect.objectContaining({ message: 'refused' }));
    expect(state.folderContents.has(HOME)).toBe(false);

    await toggleFolder(HOME); // expand: tries again, still failing
    expect(state.expandedFolders.has(HOME)).toBe(true);
    expect(state.folderContents.has(HOME)).toBe(false);
    await toggleFolder(HOME); // collapse
    delete shell.failing[failing];
    await toggleFolder(HOME); // expand again: listed now
    expect(names(state.folderContents.get(HOME))).toEqual(['Documents']);
  });

  it('does not list an already listed folder again when it is expanded', async () => {
    const shell = installFakeShell({ folders: { [HOME]: [entry.folder('Documents')] } });
    await toggleFolder(HOME);
    await toggleFolder(HOME);
    await toggleFolder(HOME);
    expect(shell.callsOf('plugin:fs|read_dir')).toHaveLength(1);
  });
});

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

describe('the order by name', () => {
  const collated = (list) => [...list].sort((a, b) => new Intl.Collator().compare(a.name, b.name));
  // Shuffled the same way each run: a stride through the list.
  const shuffled = (names) => names.map((_, i) => names[(i * 7919) % names.length]);
  const camera = Array.from({ length: 500 }, (_, i) => `IMG_${String(i).padStart(4, '0')}.jpg`);
  it.each([
    ['camera names', shuffled(camera)],
    ['cases mixed', ['b.jpg', 'B.jpg', 'a.jpg', 'A.jpg', 'Zèbre.jpg', 'zebra.jpg']],
    ['accents, punctuation and digits', ['é.jpg', 'e.jpg', 'f.jpg', '_1.jpg', '1_.jpg', '-a.jpg', 'a-.jpg', ' a.jpg', 'ß.jpg', 'ss.jpg']],
    ['names that tie, kept in the order they came', ['x.jpg', 'a\u200b.jpg', 'a.jpg', 'Cafe\u0301.jpg', 'Café.jpg']],
    ['the same name twice', ['b.jpg', 'a.jpg', 'b.jpg']],
    ['one name', ['a.jpg']],
    ['none', []],
  ])('is the collator\'s, whatever the names: %s', (_, names) => {
    const list = names.map((name, i) => ({ name, path: `/p/${i}` }));
    const before = [...list];
    expect(sortedByName(list)).toEqual(collated(list));
    expect(list).toEqual(before);
  });
});

describe('revealing a folder', () => {
  it('expands "/" and every ancestor and lists only what is not yet listed', async () => {
    const shell = installFakeShell({
      folders: {
        '/': [entry.folder('a')],
        '/a': [entry.folder('b')],
        '/a/b': [entry.folder('c')],
        '/a/b/c': [entry.folder('d')],
        '/a/b/c/d': [],
      },
    });
    await listSubfolders('/');
    await listSubfolders('/a');
    shell.calls.length = 0;
    await revealPath('/a/b/c/d/');
    expect(shell.callsOf('plugin:fs|read_dir').map((call) => call.args.path)).toEqual(['/a/b', '/a/b/c', '/a/b/c/d']);
    expect([...state.expandedFolders]).toEqual(['/', '/a', '/a/b', '/a/b/c', '/a/b/c/d']);
  });

  it('takes the folder\'s own subfolders from the listing it is given instead of reading it again', async () => {
    const shell = installFakeShell({ folders: { '/': [entry.folder('a')], '/a': [entry.folder('stale')] } });
    await revealPath('/a/', { entries: [entry.folder('z'), entry.file('photo.jpg'), entry.folder('b'), entry.folder('.cache')] });
    expect(shell.callsOf('plugin:fs|read_dir').map((call) => call.args.path)).toEqual(['/']);
    expect(names(state.folderContents.get('/a'))).toEqual(['b', 'z']);
  });
});

describe('the tree keys', () => {
  const A = `${HOME}/A`;
  const AX = `${HOME}/A/x`;
  const B = `${HOME}/B`;
  const expandedTree = {
    treeRoot: HOME,
    expandedFolders: new Set([HOME, A]),
    folderContents: new Map([
      [HOME, [{ name: 'A', path: A, isDir: true }, { name: 'B', path: B, isDir: true }]],
      [A, [{ name: 'x', path: AX, isDir: true }]],
    ]),
  };

  it('lists the visible folders depth first', () => {
    expect(visibleTreeFolders(expandedTree)).toEqual([HOME, A, AX, B]);
    expect(visibleTreeFolders({ ...expandedTree, expandedFolders: new Set([A]) })).toEqual([HOME]);
    expect(visibleTreeFolders({ ...expandedTree, treeRoot: null })).toEqual([]);
  });

  const visible = visibleTreeFolders(expandedTree);
  const isExpanded = (path) => expandedTree.expandedFolders.has(path);
  it.each([
    // key, selection, current folder, selection after, toggled, loaded
    ['ArrowDown', null, null, A, null, null],
    ['ArrowUp', null, null, HOME, null, null],
    ['ArrowDown', AX, null, B, null, null],
    ['ArrowDown', B, null, B, null, null],
    ['ArrowUp', A, null, HOME, null, null],
    ['ArrowDown', null, '/elsewhere', HOME, null, null],
    ['ArrowUp', null, '/elsewhere', '/elsewhere', null, null],
    ['ArrowDown', '/gone', AX, B, null, null],
    ['ArrowRight', B, null, B, B, null],
    ['ArrowRight', A, null, A, null, null],
    ['ArrowLeft', A, null, A, A, null],
    ['ArrowLeft', B, null, HOME, null, null],
    ['ArrowLeft', AX, null, A, null, null],
    ['Enter', B, null, B, null, B],
    ['Enter', null, null, HOME, null, HOME],
    ['x', B, null, B, null, null],
  ])('%s with selection %j and current %j selects %j, toggles %j, loads %j', (key, selection, currentFolder, after, toggle, load) => {
    expect(treeKeyAction({ key, visible, selection, currentFolder, isExpanded })).toEqual({ selection: after, toggle, load });
  });

  it.each([
    ['ArrowDown', HOME, HOME],
    ['ArrowLeft', HOME, HOME],
  ])('%s on the collapsed root keeps %j selected', (key, selection, after) => {
    const collapsed = { treeRoot: HOME, expandedFolders: new Set(), folderContents: expandedTree.folderContents };
    const action = treeKeyAction({ key, visible: visibleTreeFolders(collapsed), selection, currentFolder: null, isExpanded: () => false });
    expect(action.selection).toBe(after);
  });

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

describe('the sidebar width', () => {
  it.each([
    [150, 200],
    [200, 200],
    [320, 320],
    [320.6, 321],
    [500, 500],
    [800, 500],
  ])('a pointer at x=%d gives %d px', (x, width) => {
    expect(clampSidebarWidth(x)).toBe(width);
  });

  it('stores every intermediate width while the handle is dragged, and stops at the release', () => {
    const press = new MouseEvent('mousedown', { cancelable: true });
    startSidebarResize(press);
    expect(press.defaultPrevented).toBe(true);
    const stored = [];
    for (const clientX of [150, 320, 800]) {
      document.dispatchEvent(new MouseEvent('mousemove', { clientX }));
      stored.push([state.fileTreeWidth, localStorage.getItem('varlo-fileTreeWidth')]);
    }
    document.dispatchEvent(new MouseEvent('mouseup'));
    document.dispatchEvent(new MouseEvent('mousemove', { clientX: 300 }));
    expect(stored).toEqual([
      [200, '200'],
      [320, '320'],
      [500, '500'],
    ]);
    expect(state.fileTreeWidth).toBe(500);
    expect(state.resizingSidebar).toBe(false);
  });

  it('ignores pointer moves when no resize is under way', () => {
    resizeSidebar(new MouseEvent('mousemove', { clientX: 300 }));
    endSidebarResize();
    expect(state.fileTreeWidth).toBe(280);
    expect(localStorage.getItem('varlo-fileTreeWidth')).toBeNull();
  });
});
