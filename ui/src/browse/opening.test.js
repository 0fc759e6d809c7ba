import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { entry, installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { deferred } from '../../../tests/ui/deferred.js';
import { resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';

const { loadImage, startThumbnailGeneration, scrollThumbnailIntoView, listSubfolders, revealPath } = vi.hoisted(() => ({
  loadImage: vi.fn(async () => {}),
  startThumbnailGeneration: vi.fn(async () => {}),
  scrollThumbnailIntoView: vi.fn(async () => {}),
  listSubfolders: vi.fn(async () => []),
  revealPath: vi.fn(async () => {}),
}));
vi.mock('../view/loading.js', () => ({ loadImage }));
vi.mock('../thumbs/generation.js', () => ({ startThumbnailGeneration }));
vi.mock('../thumbs/bar.js', () => ({ scrollThumbnailIntoView }));
vi.mock('./tree.js', async (importOriginal) => ({ ...(await importOriginal()), listSubfolders, revealPath }));

const {
  openFile, loadFolder, openImageDialog, openFolderDialog, setOpenLastFolder, splitFilePath, imageEntriesOf,
  indexOfName, indexOfFile, imageFilters,
} = await import('./opening.js');

const file = entry.file;

/** A fake shell: folder listings by path (a missing one fails), traces and dialog answers. */
let folders;
let heldListings;
let traces;
let dialogAnswer;
let dialogOptions;
let homeFails;
let heldTrace; // { text, promise }: that trace waits for the promise
beforeEach(() => {
  heldTrace = null;
  resetState();
  localStorage.clear();
  folders = new Map();
  heldListings = new Map();
  traces = [];
  dialogAnswer = null;
  dialogOptions = [];
  homeFails = false;
  for (const mock of [loadImage, startThumbnailGeneration, scrollThumbnailIntoView, listSubfolders, revealPath]) mock.mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  installFakeShell({
    answers: {
      async log_debug(args) {
        traces.push(args.message);
        if (heldTrace && args.message.startsWith(heldTrace.text)) await heldTrace.promise;
        return null;
      },
      'plugin:path|resolve_directory': (args) => {
        if (args.directory !== 'home') throw new Error(`unexpected folder ${args.directory}`);
        if (homeFails) throw new Error('no home');
        return '/home/anna';
      },
      async 'plugin:fs|read_dir'(args) {
        const held = heldListings.get(args.path);
        if (held) await held.promise;
        if (!folders.has(args.path)) throw new Error(`No such file or directory: ${args.path}`);
        return JSON.stringify(folders.get(args.path).map(file));
      },
      'plugin:dialog|open': (args) => {
        dialogOptions.push(args.options);
        return dialogAnswer;
      },
    },
  });
});
afterEach(removeFakeShell);

const names = () => state.images.map((entry) => entry.name);
const loadedPaths = () => loadImage.mock.calls.map(([path]) => path);

describe('path split', () => {
  it.each([
    ['/photo.jpg', '/', 'photo.jpg'],
    ['/data/pictures/a.jpg', '/data/pictures', 'a.jpg'],
    ['photo.jpg', '/', 'photo.jpg'],
    ['/data/pictures/', '/data/pictures', ''],
    ['/data/my.photos/IMG 1.JPG', '/data/my.photos', 'IMG 1.JPG'],
    // A name that is not UTF-8 comes as a URI; its folder is plain text again when it is UTF-8.
    ['file:///data/caf%E9.jpg', '/data', 'caf%E9.jpg'],
    ['file:///data/%C3%A9t%C3%A9/caf%E9.jpg', '/data/été', 'caf%E9.jpg'],
    ['file:///data/%E9t%E9/caf%E9.jpg', 'file:///data/%E9t%E9', 'caf%E9.jpg'],
    ['file://file%3A%2F%2Fdata/caf%E9.jpg', 'file://file%3A%2F%2Fdata', 'caf%E9.jpg'],
  ])('%s: folder %s, name %j', (path, folder, name) => {
    expect(splitFilePath(path)).toEqual({ folder, name });
  });
});

describe('the image list of a folder listing', () => {
  it.each([
    ['IMG_0001.JPG', true],
    ['notes.txt', false],
    ['README', false],
    ['photo.jpg.txt', false],
    ['png', true],
    ['._IMG_0001.jpg', true],
    ['', false],
    ['scan.TIFF', true],
    ['DSC_1.srw', true],
  ])('%j listed: %s', (name, listed) => {
    expect(imageEntriesOf('/data', [file(name)]).length).toBe(listed ? 1 : 0);
  });

  it.each([
    ['digits compare one at a time', ['IMG_9.jpg', 'IMG_10.jpg', 'IMG_1.jpg'], ['IMG_1.jpg', 'IMG_10.jpg', 'IMG_9.jpg']],
    ['case and accents count only between otherwise equal names', ['cherry.jpg', 'Berry.jpg', 'berry.jpg'], ['berry.jpg', 'Berry.jpg', 'cherry.jpg']],
    ['accents', ['eclair.jpg', 'éclair.jpg', 'ecrin.jpg'], ['eclair.jpg', 'éclair.jpg', 'ecrin.jpg']],
    // Canonically equal names compare equal: the sort keeps them in listing order.
    ['stable for equal names', ['e\u0301.jpg', 'é.jpg', 'a.jpg'], ['a.jpg', 'e\u0301.jpg', 'é.jpg']],
    ['stable for equal names, other order', ['é.jpg', 'e\u0301.jpg', 'a.jpg'], ['a.jpg', 'é.jpg', 'e\u0301.jpg']],
  ])('sorting: %s', (_, listed, sorted) => {
    expect(imageEntriesOf('/data', listed.map(file)).map((entry) => entry.name)).toEqual(sorted);
  });

  it.each([
    ['/data/pictures', 'a.jpg', '/data/pictures/a.jpg'],
    ['/', 'photo.jpg', '/photo.jpg'],
  ])('entries of %s are named %s with path %s', (folder, name, path) => {
    expect(imageEntriesOf(folder, [file(name)])).toEqual([{ name, path }]);
  });

  it('takes the path an entry carries (a name that is not UTF-8) instead of joining its name', () => {
    const latin = { ...file('caf\uFFFD.jpg'), path: 'file:///data/caf%E9.jpg' };
    expect(imageEntriesOf('/data', [latin, file('b.jpg')])).toEqual([
      { name: 'b.jpg', path: '/data/b.jpg' },
      { name: 'caf\uFFFD.jpg', path: 'file:///data/caf%E9.jpg' },
    ]);
  });

  it('finds a file named in the URI form by its whole path', () => {
    const images = [{ name: 'caf\uFFFD.jpg', path: 'file:///d/caf%E8.jpg' }, { name: 'caf\uFFFD.jpg', path: 'file:///d/caf%E9.jpg' }];
    expect(indexOfFile(images, 'file:///d/caf%E9.jpg', 'caf%E9.jpg')).toBe(1);
    expect(indexOfFile(images, 'file:///d/caf%E7.jpg', 'caf%E7.jpg')).toBe(-1);
  });

  it.each([
    ['composed request, decomposed listing', 'Café.jpg', 'Cafe\u0301.jpg'],
    ['decomposed request, composed listing', 'Cafe\u0301.jpg', 'Café.jpg'],
  ])('finds names in another Unicode form: %s', (_, requested, listed) => {
    expect(indexOfName([{ name: 'a.jpg' }, { name: listed }], requested)).toBe(1);
  });
});

describe('loadFolder', () => {
  it('trims a trailing "/", remembers the folder and lists its images with single slashes', async () => {
    folders.set('/data/pictures/', ['b.jpg', 'notes.txt', 'a.jpg']);
    await loadFolder('/data/pictures/');
    expect(state.currentFolder).toBe('/data/pictures');
    expect(state.lastFolder).toBe('/data/pictures');
    expect(localStorage.getItem('varlo-lastFolder')).toBe('/data/pictures');
    expect(state.images).toEqual([
      { name: 'a.jpg', path: '/data/pictures/a.jpg' },
      { name: 'b.jpg', path: '/data/pictures/b.jpg' },
    ]);
    expect(traces).toEqual(['readDir: /data/pictures/', 'readDir returned 3 entries']);
    expect(revealPath).toHaveBeenCalledWith('/data/pictures', { entries: expect.any(Array) });
    expect(loadedPaths()).toEqual(['/data/pictures/a.jpg']);
    expect(state.currentIndex).toBe(0);
    expect(startThumbnailGeneration).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['home folder', false, '/home/anna'],
    ['"/" when the home folder cannot be looked up', true, '/'],
  ])('gives the tree its first root: the %s', async (_, failing, root) => {
    homeFails = failing;
    folders.set('/data', []);
    await loadFolder('/data');
    expect(state.treeRoot).toBe(root);
    expect(listSubfolders).toHaveBeenCalledWith(root);
    await loadFolder('/data');
    expect(listSubfolders).toHaveBeenCalledTimes(1);
  });

  it('shows the empty screen for a folder without images and keeps the rest as it was', async () => {
    folders.set('/a', ['1.jpg', '2.jpg']);
    folders.set('/empty', ['notes.txt']);
    await loadFolder('/a');
    state.currentIndex = 1;
    await loadFolder('/empty');
    expect(state.images).toEqual([]);
    expect(state.currentFolder).toBe('/empty');
    expect(state.currentIndex).toBe(1);
    expect(loadedPaths()).toEqual(['/a/1.jpg']);
    expect(startThumbnailGeneration).toHaveBeenCalledTimes(1);
  });

  it('reads a folder of 10,000 entries once per load, the tree taking its subfolders from the same listing', async () => {
    const many = Array.from({ length: 10000 }, (_, i) => `IMG_${String(9999 - i).padStart(5, '0')}.jpg`);
    folders.set('/big', many);
    const reads = [];
    installFakeShell({
      answers: {
        log_debug: () => null,
        'plugin:path|resolve_directory': () => '/home/anna',
        'plugin:fs|read_dir': (args) => {
          reads.push(args.path);
          return JSON.stringify(folders.get(args.path).map(file));
        },
      },
    });
    await openFile('/big/IMG_05000.jpg');
    expect(reads).toEqual(['/big']);
    expect(revealPath).toHaveBeenCalledWith('/big', { entries: expect.objectContaining({ length: 10000 }) });
    expect(state.images).toHaveLength(10000);
    expect(names().slice(0, 2)).toEqual(['IMG_00000.jpg', 'IMG_00001.jpg']);
    expect(state.currentIndex).toBe(5000);
    await loadFolder('/big');
    expect(reads).toEqual(['/big', '/big']);
  });

  it('reveals the folder in the tree when its listing fails', async () => {
    await loadFolder('/gone');
    expect(revealPath).toHaveBeenCalledWith('/gone');
  });

  it('keeps the previous list and display when the folder cannot be read', async () => {
    folders.set('/a', ['1.jpg']);
    await loadFolder('/a');
    await loadFolder('/gone');
    expect(names()).toEqual(['1.jpg']);
    expect(state.currentFolder).toBe('/gone');
    expect(localStorage.getItem('varlo-lastFolder')).toBe('/gone');
    expect(traces.at(-1)).toBe('readDir error: No such file or directory: /gone');
    expect(console.error).toHaveBeenCalledWith('Error loading folder:', expect.any(Error));
    expect(loadedPaths()).toEqual(['/a/1.jpg']);
  });

  it.each([
    ['the older listing arrives last', ['/old', '/new']],
    ['the newer listing arrives last', ['/new', '/old']],
  ])('applies only the newest of two overlapping loads when %s', async (_, completion) => {
    folders.set('/old', ['old.jpg']);
    folders.set('/new', ['new.jpg']);
    for (const folder of ['/old', '/new']) heldListings.set(folder, deferred());
    const loads = [loadFolder('/old'), loadFolder('/new')];
    for (const folder of completion) {
      heldListings.get(folder).resolve();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    await Promise.all(loads);
    expect(names()).toEqual(['new.jpg']);
    expect(state.currentFolder).toBe('/new');
    expect(loadedPaths()).toEqual(['/new/new.jpg']);
    expect(startThumbnailGeneration).toHaveBeenCalledTimes(1);
  });

  it('drops a listing that arrives after a newer load has listed its own folder', async () => {
    folders.set('/old', ['old.jpg']);
    folders.set('/new', ['new.jpg']);
    const oldListing = deferred();
    heldListings.set('/old', oldListing);
    const old = loadFolder('/old');
    await vi.waitFor(() => expect(traces).toContain('readDir: /old')); // its listing is under way
    await loadFolder('/new');
    oldListing.resolve();
    await old;
    expect(names()).toEqual(['new.jpg']);
    expect(state.currentFolder).toBe('/new');
    expect(loadedPaths()).toEqual(['/new/new.jpg']);
    expect(startThumbnailGeneration).toHaveBeenCalledTimes(1);
  });

  it('does not restart the thumbnails over a newer list that was applied during its first image', async () => {
    folders.set('/old', ['old.jpg']);
    folders.set('/new', ['new.jpg']);
    const firstImage = deferred();
    loadImage.mockImplementationOnce(() => firstImage.promise);
    const old = loadFolder('/old');
    await vi.waitFor(() => expect(loadImage).toHaveBeenCalledTimes(1));
    await loadFolder('/new');
    firstImage.resolve();
    await old;
    expect(names()).toEqual(['new.jpg']);
    expect(startThumbnailGeneration).toHaveBeenCalledTimes(1);
  });
});

describe('openFile', () => {
  it('loads the folder, shows its first image, then the requested one, with its traces', async () => {
    folders.set('/photos', ['b.jpg', 'a.jpg', 'c.txt']);
    await openFile('/photos/b.jpg');
    expect(traces).toEqual([
      'folderPath: /photos',
      'fileName: b.jpg',
      'readDir: /photos',
      'readDir returned 3 entries',
      'images count: 2',
      'image names: a.jpg, b.jpg',
      'found index: 1',
      'image loaded',
    ]);
    expect(loadedPaths()).toEqual(['/photos/a.jpg', '/photos/b.jpg']);
    expect(state.currentIndex).toBe(1);
    expect(scrollThumbnailIntoView).toHaveBeenCalledWith(1);
  });

  it.each([
    ['the first image is loaded twice', '/photos/a.jpg', 0, ['/photos/a.jpg', '/photos/a.jpg']],
    ['a file of the root folder', '/a.jpg', 0, ['/a.jpg', '/a.jpg']],
    ['a decomposed name finds its composed entry', '/photos/Cafe\u0301.jpg', 1, ['/photos/a.jpg', '/photos/Café.jpg']],
  ])('%s', async (_, path, index, loaded) => {
    folders.set('/photos', ['a.jpg', 'Café.jpg']);
    folders.set('/', ['a.jpg', 'etc']);
    await openFile(path);
    expect(traces).toContain(`found index: ${index}`);
    expect(state.currentIndex).toBe(index);
    expect(loadedPaths()).toEqual(loaded);
  });

  it.each([
    ['a file that is not an image', '/photos/notes.txt'],
    ['a path ending with "/"', '/photos/'],
  ])('keeps the first image for %s', async (_, path) => {
    folders.set('/photos', ['a.jpg', 'notes.txt']);
    await openFile(path);
    expect(traces.slice(-2)).toEqual(['found index: -1', 'image not found in folder']);
    expect(loadedPaths()).toEqual(['/photos/a.jpg']);
    expect(state.currentIndex).toBe(0);
  });

  it('does not look in the previous folder list when the folder cannot be read', async () => {
    folders.set('/a', ['same.jpg', 'other.jpg']);
    await loadFolder('/a');
    loadImage.mockClear();
    await openFile('/unreadable/same.jpg');
    expect(traces.slice(-2)).toEqual(['found index: -1', 'image not found in folder']);
    expect(loadImage).not.toHaveBeenCalled();
    expect(names()).toEqual(['other.jpg', 'same.jpg']);
  });

  it('leaves the display to a folder load that started after it', async () => {
    folders.set('/photos', ['a.jpg', 'b.jpg']);
    folders.set('/other', ['x.jpg']);
    const trace = deferred();
    heldTrace = { text: 'images count', promise: trace.promise };
    const opening = openFile('/photos/b.jpg');
    await vi.waitFor(() => expect(loadImage).toHaveBeenCalledTimes(1));
    heldTrace = null;
    await loadFolder('/other');
    trace.resolve();
    await opening;
    expect(names()).toEqual(['x.jpg']);
    expect(loadedPaths()).toEqual(['/photos/a.jpg', '/other/x.jpg']);
    expect(state.currentIndex).toBe(0);
  });

  it('loads the requested image without waiting for the first one; the thumbnails wait for both', async () => {
    folders.set('/photos', ['a.jpg', 'b.jpg']);
    const firstImage = deferred();
    const requested = deferred();
    loadImage.mockImplementationOnce(() => firstImage.promise).mockImplementationOnce(() => requested.promise);
    const opening = openFile('/photos/b.jpg');
    await vi.waitFor(() => expect(loadedPaths()).toEqual(['/photos/a.jpg', '/photos/b.jpg']));
    expect(state.currentIndex).toBe(1);
    firstImage.resolve();
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(startThumbnailGeneration).not.toHaveBeenCalled();
    requested.resolve();
    await opening;
    await vi.waitFor(() => expect(startThumbnailGeneration).toHaveBeenCalledTimes(1));
  });
});

describe('dialogs and the last-folder setting', () => {
  it('offers one "Images" filter with the 22 extensions', () => {
    const [filter] = imageFilters();
    expect(filter.name).toBe('Images');
    expect(filter.extensions).toHaveLength(22);
    expect(filter.extensions.slice(0, 3)).toEqual(['jpg', 'jpeg', 'png']);
  });

  it.each([
    ['a path opens the file', '/photos/a.jpg', ['/photos/a.jpg', '/photos/a.jpg']],
    ['a cancelled dialog does nothing', null, []],
    ['an answer that is not a text does nothing', ['/photos/a.jpg'], []],
  ])('image dialog: %s', async (_, answer, loaded) => {
    folders.set('/photos', ['a.jpg']);
    dialogAnswer = answer;
    await openImageDialog();
    expect(dialogOptions).toEqual([{ directory: false, multiple: false, filters: imageFilters(), title: 'Open Image' }]);
    expect(loadedPaths()).toEqual(loaded);
    if (!loaded.length) expect(traces).toEqual([]);
  });

  it.each([
    ['a path loads the folder', '/photos', ['/photos/a.jpg']],
    ['a cancelled dialog does nothing', null, []],
  ])('folder dialog: %s', async (_, answer, loaded) => {
    folders.set('/photos', ['a.jpg']);
    dialogAnswer = answer;
    await openFolderDialog();
    expect(dialogOptions).toEqual([{ directory: true, multiple: false, title: 'Open Folder' }]);
    expect(loadedPaths()).toEqual(loaded);
  });

  it.each([
    ['en', 'Open Image', 'Open Folder'],
    ['fr', 'Ouvrir une image', 'Ouvrir un dossier'],
  ])('titles the dialogs in the interface\'s language (%s)', async (language, imageTitle, folderTitle) => {
    setLocale(language);
    try {
      await openImageDialog();
      await openFolderDialog();
    } finally {
      setLocale('en');
    }
    expect(dialogOptions.map((options) => options.title)).toEqual([imageTitle, folderTitle]);
  });

  it.each([
    [false, 'false'],
    [true, 'true'],
  ])('setOpenLastFolder(%s) stores %s', (on, stored) => {
    setOpenLastFolder(on);
    expect(state.openLastFolder).toBe(on);
    expect(localStorage.getItem('varlo-openLastFolder')).toBe(stored);
  });
});
