import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { plain, resetState, state } from '../core/state.js';
import { convertHeicToJpeg } from '../media/heic/converter.js';
import { readMetadata } from '../media/exif.js';
import { makeThumbnail } from './maker.js';
import {
  THUMBNAILS_IN_FLIGHT,
  refreshThumbnail,
  startThumbnailGeneration,
  thumbnailFor,
  thumbnailFromBlob,
} from './generation.js';
import { deferred } from '../../../tests/ui/deferred.js';
import { thumbnailFileName } from './rules.js';
import { conversionFileName, pathHashName } from '../media/pathHash.js';
import { showCells } from './inView.js';

vi.mock('./maker.js', () => ({ makeThumbnail: vi.fn() }));
vi.mock('../media/heic/converter.js', () => ({ convertHeicToJpeg: vi.fn() }));
vi.mock('../media/exif.js', () => ({ readMetadata: vi.fn() }));

const CACHE = '/home/me/.cache/com.varlo.viewer/heic-cache';
const text = (value) => new TextEncoder().encode(value);
const cachePath = (path) => `${CACHE}/${thumbnailFileName(path)}`;
const conversionPath = (path) => `${CACHE}/${conversionFileName(path)}`;
// The name an older build cached a conversion under, its colours unconverted.
const unversionedConversionPath = (path) => `${CACHE}/${pathHashName(path)}.jpg`;
const entries = (...names) => names.map((name) => ({ name, path: `/p/${name}` }));

// Object URLs are tracked by what they hold, so that a test can tell which thumbnail is shown.
let urls;
let revoked;
let shell;
let consoleError;

/** The text a picture (a Blob, or bytes) holds. */
const pictureText = async (picture) => (picture instanceof Blob ? picture.text() : new TextDecoder().decode(picture));

async function shownThumbnails() {
  const shown = {};
  for (const [path, url] of state.thumbnailUrls) shown[path] = await urls.get(url).text();
  return shown;
}

beforeEach(() => {
  resetState();
  plain.cacheFolder = CACHE;
  urls = new Map();
  revoked = [];
  let next = 0;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:test/${(next += 1)}`;
    urls.set(url, blob);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => revoked.push(url));
  vi.stubGlobal('fetch', async (url) => new Response(urls.get(url)));
  vi.mocked(makeThumbnail).mockReset().mockImplementation(async (picture) => new Blob([`thumb of ${await pictureText(picture)}`], { type: 'image/jpeg' }));
  vi.mocked(convertHeicToJpeg).mockReset().mockImplementation(async (bytes) => new Blob([`jpeg of ${new TextDecoder().decode(bytes)}`], { type: 'image/jpeg' }));
  vi.mocked(readMetadata).mockReset();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({ folders: { [CACHE]: [] } });
});

afterEach(() => {
  showCells('bar', null);
  showCells('mosaic', null);
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const readsOf = (path) => shell.callsOf('plugin:fs|read_file').filter((call) => call.args.path === path).length;
const thumbnailRequests = () => shell.callsOf('image:thumbnail').map((call) => call.args.path);
const written = (path) => (shell.files.has(path) ? new TextDecoder().decode(shell.files.get(path)) : null);

describe('where a thumbnail comes from', () => {
  it('a cached thumbnail is used as it is, without reading the image', async () => {
    shell.files.set('/p/a.jpg', text('a-pixels'));
    shell.files.set(cachePath('/p/a.jpg'), text('cached thumb'));
    const url = await thumbnailFor('/p/a.jpg');
    expect(await urls.get(url).text()).toBe('cached thumb');
    expect(urls.get(url).type).toBe('image/jpeg');
    expect(readsOf('/p/a.jpg')).toBe(0);
    expect(makeThumbnail).not.toHaveBeenCalled();
  });

  it('a thumbnail cached by an older version is not used: a new one is made and cached', async () => {
    const older = cachePath('/p/a.jpg').replace(/thumb_v\d+_/, 'thumb_v2_');
    expect(older).not.toBe(cachePath('/p/a.jpg'));
    shell.files.set('/p/a.jpg', text('a.jpg-bytes'));
    shell.files.set(older, text('unconverted thumb'));
    const url = await thumbnailFor('/p/a.jpg');
    expect(await urls.get(url).text()).toBe('thumb of a.jpg-bytes');
    expect(thumbnailRequests()).toEqual(['/p/a.jpg']);
    expect(written(cachePath('/p/a.jpg'))).toBe('thumb of a.jpg-bytes');
    expect(readsOf(older)).toBe(0);
  });

  it.each([
    ['an ordinary image is made natively', '/p/a.jpg', {}, 'thumb of a.jpg-bytes'],
    ['an SVG image is made natively, never drawn in the page', '/p/logo.svg', {}, 'thumb of logo.svg-bytes'],
    ['a RAW image from its EXIF thumbnail', '/p/shot.NEF', { raw: text('embedded') }, 'thumb of embedded'],
    ['a RAW image without an EXIF thumbnail has none', '/p/shot.cr2', { raw: null }, null],
    ['a RAW image whose metadata cannot be read has none', '/p/shot.dng', { raw: 'unreadable' }, null],
    ['a HEIC image from its cached conversion', '/p/b.heic', { conversion: 'cached jpeg' }, 'thumb of cached jpeg'],
    ['a HEIC image from a new conversion', '/p/b.HEIF', {}, 'thumb of jpeg of b.HEIF-bytes'],
    ['a HEIC image from a new conversion, not from one an older build cached', '/p/b.heic', { older: 'unconverted jpeg' }, 'thumb of jpeg of b.heic-bytes'],
    ['a HEIC image the converter refuses has none', '/p/b.heic', { refused: true }, null],
  ])('%s', async (_, path, { raw, conversion, older, refused }, made) => {
    shell.files.set(path, text(`${path.slice(3)}-bytes`));
    if (raw === 'unreadable') vi.mocked(readMetadata).mockImplementation(() => { throw new Error('no metadata'); });
    else if (raw !== undefined) vi.mocked(readMetadata).mockReturnValue({ tags: {}, thumbnail: raw });
    if (conversion) shell.files.set(conversionPath(path), text(conversion));
    if (older) shell.files.set(unversionedConversionPath(path), text(older));
    if (refused) vi.mocked(convertHeicToJpeg).mockRejectedValue(new Error('The file is already a JPEG picture'));

    const url = await thumbnailFor(path);

    expect(url === null ? null : await urls.get(url).text()).toBe(made);
    expect(written(cachePath(path))).toBe(made);
    if (conversion) expect(convertHeicToJpeg).not.toHaveBeenCalled();
    // Only RAW and HEIC pictures are drawn in the page, and their files read by it.
    const inPage = /\.(nef|cr2|dng|heic|heif)$/i.test(path);
    expect(vi.mocked(makeThumbnail).mock.calls.length > 0 || made === null).toBe(inPage || made === null);
    expect(readsOf(path)).toBe(inPage ? 1 : 0);
  });

  it('a new HEIC conversion is saved to the conversion cache', async () => {
    shell.files.set('/p/b.heic', text('heif'));
    await thumbnailFor('/p/b.heic');
    await vi.waitFor(() => expect(written(conversionPath('/p/b.heic'))).toBe('jpeg of heif'));
  });

  it('a file that cannot be read has no thumbnail, even when its conversion is cached', async () => {
    shell.files.set(conversionPath('/p/gone.heic'), text('cached jpeg'));
    expect(await thumbnailFor('/p/gone.heic')).toBeNull();
    expect(makeThumbnail).not.toHaveBeenCalled();
  });

  it.each([
    ['the native side cannot decode it', '/p/a.jpg', () => { shell.failing['image:thumbnail'] = 'cannot show /p/a.jpg: not a known file format'; }],
    ['a side would be 0 px', '/p/thin.png', () => { shell.failing['image:thumbnail'] = 'cannot show /p/thin.png: the thumbnail would have no pixels'; }],
    ['the page cannot draw a RAW preview', '/p/shot.nef', () => {
      vi.mocked(readMetadata).mockReturnValue({ tags: {}, thumbnail: text('embedded') });
      vi.mocked(makeThumbnail).mockRejectedValue(new Error('Could not load image'));
    }],
  ])('a thumbnail that cannot be made (%s) gives none and caches nothing', async (_, path, prepare) => {
    shell.files.set(path, text('a'));
    prepare();
    expect(await thumbnailFor(path)).toBeNull();
    expect(written(cachePath(path))).toBeNull();
  });

  it('without a cache folder every thumbnail is made afresh and none is saved', async () => {
    plain.cacheFolder = null;
    shell.files.set('/p/a.jpg', text('a'));
    expect(await urls.get(await thumbnailFor('/p/a.jpg')).text()).toBe('thumb of a');
    expect(shell.calls.map((call) => call.cmd)).toEqual(['image:thumbnail']);
  });

  it('a cache that cannot be read is logged and the thumbnail made again', async () => {
    shell.files.set('/p/a.jpg', text('a'));
    shell.failing['plugin:fs|exists'] = 'disk error';
    expect(await urls.get(await thumbnailFor('/p/a.jpg')).text()).toBe('thumb of a');
    expect(consoleError).toHaveBeenCalledWith('Error reading cached thumbnail:', expect.objectContaining({ message: 'disk error' }));
  });

  it('a thumbnail that cannot be saved is logged and still used', async () => {
    shell.files.set('/p/a.jpg', text('a'));
    shell.failing['plugin:fs|write_file'] = 'forbidden path';
    expect(await urls.get(await thumbnailFor('/p/a.jpg')).text()).toBe('thumb of a');
    expect(consoleError).toHaveBeenCalledWith('Error saving cached thumbnail:', expect.objectContaining({ message: 'forbidden path' }));
  });
});

describe('the thumbnail of a conversion made for display', () => {
  it.each([
    ['made from the conversion and saved', false, 'thumb of shown jpeg'],
    ['read from the cache when there', true, 'cached thumb'],
  ])('is %s', async (_, cached, shown) => {
    if (cached) shell.files.set(cachePath('/p/b.heic'), text('cached thumb'));
    await thumbnailFromBlob('/p/b.heic', new Blob(['shown jpeg'], { type: 'image/jpeg' }));
    expect(await shownThumbnails()).toEqual({ '/p/b.heic': shown });
    expect(written(cachePath('/p/b.heic'))).toBe(shown);
  });

  it('a failure is logged and stores nothing', async () => {
    vi.mocked(makeThumbnail).mockRejectedValue(new Error('Could not load image'));
    await thumbnailFromBlob('/p/b.heic', new Blob(['broken']));
    expect(state.thumbnailUrls.size).toBe(0);
    expect(consoleError).toHaveBeenCalledWith('Error generating thumbnail:', expect.objectContaining({ message: 'Could not load image' }));
  });
});

describe('the background run', () => {
  beforeEach(() => {
    for (const name of ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg', 'e.jpg']) shell.files.set(`/p/${name}`, text(name));
  });

  it('makes every thumbnail in list order and starts from an empty map', async () => {
    state.thumbnailUrls.set('/old/x.jpg', 'blob:old');
    state.images = entries('b.jpg', 'a.jpg', 'missing.jpg', 'c.jpg');
    await startThumbnailGeneration();
    expect(revoked).toContain('blob:old');
    expect(Object.entries(await shownThumbnails())).toEqual([
      ['/p/b.jpg', 'thumb of b.jpg'],
      ['/p/a.jpg', 'thumb of a.jpg'],
      ['/p/c.jpg', 'thumb of c.jpg'],
    ]);
    expect(plain.thumbnailRuns.latest()).toBe(1);
  });

  it('a second run reads from the cache what the first made', async () => {
    state.images = entries('a.jpg', 'b.jpg');
    await startThumbnailGeneration();
    vi.mocked(makeThumbnail).mockClear();
    await startThumbnailGeneration();
    expect(makeThumbnail).not.toHaveBeenCalled();
    expect(await shownThumbnails()).toEqual({ '/p/a.jpg': 'thumb of a.jpg', '/p/b.jpg': 'thumb of b.jpg' });
  });

  it('waits in 50 ms steps while a navigation load is busy', async () => {
    vi.useFakeTimers();
    state.images = entries('a.jpg');
    plain.mainLoadBusy = true;
    const run = startThumbnailGeneration();
    await vi.advanceTimersByTimeAsync(120);
    expect(thumbnailRequests()).toEqual([]);
    plain.mainLoadBusy = false;
    await vi.advanceTimersByTimeAsync(29); // the step begun at 100 ms runs out first
    expect(thumbnailRequests()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(thumbnailRequests()).toEqual(['/p/a.jpg']);
    await run;
    expect(Object.keys(await shownThumbnails())).toEqual(['/p/a.jpg']);
  });

  it('a second folder load stops the first run after its current wait step', async () => {
    vi.useFakeTimers();
    state.images = entries('a.jpg', 'b.jpg', 'c.jpg');
    plain.mainLoadBusy = true;
    const first = startThumbnailGeneration();
    await vi.advanceTimersByTimeAsync(20);
    state.images = entries('d.jpg', 'e.jpg');
    const second = startThumbnailGeneration();
    plain.mainLoadBusy = false;
    await vi.advanceTimersByTimeAsync(100);
    await Promise.all([first, second]);
    expect(thumbnailRequests()).toEqual(['/p/d.jpg', '/p/e.jpg']);
    expect(shell.callsOf('image:thumbnail').map((call) => call.args.run)).toEqual([2, 2]);
    expect(Object.keys(await shownThumbnails())).toEqual(['/p/d.jpg', '/p/e.jpg']);
  });

  it('a thumbnail under way when a newer run starts is finished, then released, not stored', async () => {
    state.images = entries('a.jpg', 'b.jpg');
    const held = deferred();
    shell.heldImages.set('/p/a.jpg', held.promise);
    shell.heldImages.set('/p/b.jpg', held.promise);
    const first = startThumbnailGeneration();
    await vi.waitFor(() => expect(thumbnailRequests()).toEqual(['/p/a.jpg', '/p/b.jpg']));
    state.images = entries('c.jpg');
    const second = startThumbnailGeneration();
    held.resolve();
    await Promise.all([first, second]);
    expect(Object.keys(await shownThumbnails())).toEqual(['/p/c.jpg']);
    const made = await Promise.all([...urls].map(async ([url, blob]) => [url, await blob.text()]));
    const madeForFirst = made.filter(([, text]) => text !== 'thumb of c.jpg').map(([url]) => url);
    expect(madeForFirst).toHaveLength(2);
    for (const url of madeForFirst) expect(revoked).toContain(url);
  });

  it('keeps one thumbnail per native worker in the making, and starts the next as one ends', async () => {
    const names = Array.from({ length: THUMBNAILS_IN_FLIGHT + 2 }, (_, i) => `${String(i).padStart(2, '0')}.jpg`);
    for (const name of names) shell.files.set(`/p/${name}`, text(name));
    const held = names.map((name) => {
      const hold = deferred();
      shell.heldImages.set(`/p/${name}`, hold.promise);
      return hold;
    });
    state.images = entries(...names);
    const run = startThumbnailGeneration();
    await vi.waitFor(() => expect(thumbnailRequests()).toHaveLength(THUMBNAILS_IN_FLIGHT));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(thumbnailRequests()).toHaveLength(THUMBNAILS_IN_FLIGHT);
    held[1].resolve();
    await vi.waitFor(() => expect(thumbnailRequests()).toHaveLength(THUMBNAILS_IN_FLIGHT + 1));
    expect(thumbnailRequests()).toEqual(names.slice(0, THUMBNAILS_IN_FLIGHT + 1).map((name) => `/p/${name}`));
    for (const hold of held) hold.resolve();
    await run;
    expect(state.thumbnailUrls.size).toBe(names.length);
  });

  it('reads an entry\'s path when it reaches it (an entry renamed meanwhile)', async () => {
    vi.useFakeTimers();
    shell.files.set('/p/b.jpg', text('renamed'));
    state.images = entries('a.jpg', 'x.heic');
    plain.mainLoadBusy = true;
    const run = startThumbnailGeneration();
    state.images[1].path = '/p/b.jpg';
    plain.mainLoadBusy = false;
    await vi.advanceTimersByTimeAsync(50);
    await run;
    expect(Object.keys(await shownThumbnails())).toEqual(['/p/a.jpg', '/p/b.jpg']);
  });
});

describe('the order of the background run', () => {
  const names = Array.from({ length: 20 }, (_, i) => `${String(i).padStart(2, '0')}.jpg`);
  const indexOf = (path) => Number(path.slice(3, 5));
  beforeEach(() => {
    for (const name of names) shell.files.set(`/p/${name}`, text(name));
    state.images = entries(...names);
  });

  it('makes the cells in view first, outward from the current image, then the rest in list order', async () => {
    state.currentIndex = 6;
    showCells('bar', { first: 4, end: 9 });
    await startThumbnailGeneration();
    expect(thumbnailRequests().map(indexOf)).toEqual([6, 5, 7, 4, 8, 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]);
  });

  it('scrolling moves the front: the cells that come into view are made next', async () => {
    state.currentIndex = 6;
    showCells('bar', { first: 4, end: 9 });
    const held = new Map(names.map((name) => [`/p/${name}`, deferred()]));
    for (const [path, hold] of held) shell.heldImages.set(path, hold.promise);
    const run = startThumbnailGeneration();
    await vi.waitFor(() => expect(thumbnailRequests()).toHaveLength(Math.min(THUMBNAILS_IN_FLIGHT, names.length)));
    const before = thumbnailRequests().length;
    showCells('mosaic', { first: 16, end: 19 }); // the mosaic opened there
    showCells('bar', null);
    for (const hold of held.values()) hold.resolve();
    await run;
    expect(thumbnailRequests().slice(before, before + 3).map(indexOf)).toEqual([16, 17, 18]);
  });
});

describe('refreshing a thumbnail', () => {
  it('makes it from the file as it is now, skipping and replacing the cached one', async () => {
    shell.files.set('/p/a.jpg', text('rotated'));
    shell.files.set(cachePath('/p/a.jpg'), text('old thumb'));
    state.thumbnailUrls.set('/p/a.jpg', 'blob:before');
    await refreshThumbnail('/p/a.jpg');
    expect(revoked).toContain('blob:before');
    expect(await shownThumbnails()).toEqual({ '/p/a.jpg': 'thumb of rotated' });
    expect(written(cachePath('/p/a.jpg'))).toBe('thumb of rotated');
  });

  it('an image that can no longer be read loses its thumbnail', async () => {
    state.thumbnailUrls.set('/p/gone.jpg', 'blob:before');
    await refreshThumbnail('/p/gone.jpg');
    expect(state.thumbnailUrls.has('/p/gone.jpg')).toBe(false);
    expect(revoked).toEqual(['blob:before']);
  });
});
