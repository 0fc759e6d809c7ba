import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { deferred } from '../../../tests/ui/deferred.js';
import { imageWrapper, plain, resetState, state } from '../core/state.js';
import { TINY_JPEG, cameraIfd, jpegWithExif, tiff, tiffRaw } from '../../../tests/fixtures/tiff.mjs';

const { geocodeCurrent, thumbnailFromBlob } = vi.hoisted(() => ({
  geocodeCurrent: vi.fn(async () => {}),
  thumbnailFromBlob: vi.fn(async () => {}),
}));
vi.mock('../info/geocoding.js', () => ({ geocodeCurrent }));
vi.mock('../thumbs/generation.js', () => ({ thumbnailFromBlob }));

const { loadImage, loadImageForNavigation, dropUndisplayablePicture, followZoom, METADATA_HEAD_BYTES } = await import('./loading.js');
const { aheadRun, cancelAhead, dropAhead, noteMove } = await import('./ahead.js');
const { FULL_PICTURE_SETTLE_MS } = await import('./tiles.js');
const { initCacheFolder } = await import('../media/cache.js');
const { conversionFileName } = await import('../media/pathHash.js');

const CACHE = '/home/anna/.cache/com.varlo.viewer/heic-cache';
const HEIC = Uint8Array.from([0, 0, 0, 0x18, 0x66, 0x74, 0x79, 0x70, 0x68, 0x65, 0x69, 0x63, 1, 2, 3, 4]);
// A BMP header: shown by the web view, but no format the EXIF reader parses.
const BMP = Uint8Array.from([0x42, 0x4d, 0x3e, 0, 0, 0, 0, 0, 0, 0, 0x3e, 0, 0, 0, 9, 9, 9]);
const CONVERTED = Uint8Array.from([0xff, 0xd8, 0xff, 0xdb, 7, 7, 7]);

/** The native screen picture of a path, as the fake image route answers it. */
const screenBytes = (path) => new TextEncoder().encode(`screen picture of ${path}`);
const NATURAL = { width: 16, height: 12 };

/**
 * A fake shell: files by path, reads (and screen pictures) that can be held back, writes and
 * calls recorded; pictures the native side refuses to make.
 */
let files;
let heldReads;
let writes;
let failingReads;
let refusedPictures;
let droppedAhead;
let pictureHeaders; // path -> headers the screen picture's answer adds
let pictureRequests;
let fullPictureRequests;
let pictureColours;
let fileReads;
let readSignals;
let readerCalls;
/** With `withReader`, the page has the web process's file reader, which records its reads. */
function installShell({ withReader = false } = {}) {
  readerCalls = [];
  fileReads = [];
  readSignals = [];
  files = new Map();
  heldReads = new Map();
  writes = [];
  failingReads = new Set();
  refusedPictures = new Set();
  droppedAhead = new Set();
  pictureHeaders = new Map();
  pictureRequests = [];
  fullPictureRequests = [];
  pictureColours = new Map();
  installFakeShell({
    answers: {
      'image:full-picture'(params) {
        fullPictureRequests.push(params);
        return { blob: new Blob([]), header: () => null };
      },
      async 'image:picture'(params, signal) {
        pictureRequests.push({ ...params, signal });
        const held = heldReads.get(params.path);
        if (held) await held.promise;
        if (failingReads.has(params.path)) throw new Error(`forbidden path: ${params.path}`);
        if (!files.has(params.path)) throw new Error(`cannot show ${params.path}: No such file`);
        if (refusedPictures.has(params.path)) throw new Error(`cannot show ${params.path}: not a known file format`);
        if (params.ticket === undefined && droppedAhead.has(params.path)) throw new Error('superseded by a newer request');
        const headers = {
          'X-Natural-Width': NATURAL.width, 'X-Natural-Height': NATURAL.height, 'X-Shown-Width': 8, 'X-Shown-Height': 6,
          'X-Colours': pictureColours.get(params.path) ?? 'none',
          ...pictureHeaders.get(params.path),
        };
        return { blob: new Blob([screenBytes(params.path)], { type: 'image/jpeg' }), header: (name) => String(headers[name]) };
      },
      'plugin:path|resolve_directory': (args) => {
        if (args.directory === 'cache') return '/home/anna/.cache';
        throw new Error(`unexpected folder ${args.directory}`);
      },
      'plugin:fs|exists': (args) => files.has(args.path) || args.path === CACHE,
      'plugin:fs|write_file': (args, body) => {
        writes.push([args.path, body]);
        files.set(args.path, body);
        return new Uint8Array(0);
      },
      async 'plugin:fs|read_file'(args, _body, signal) {
        fileReads.push(args.path);
        readSignals.push(signal);
        const held = heldReads.get(args.path);
        if (held) await held.promise;
        if (failingReads.has(args.path)) throw new Error(`forbidden path: ${args.path}`);
        const bytes = files.get(args.path);
        if (!bytes) throw new Error(`No such file: ${args.path}`);
        return bytes.slice();
      },
    },
    fileReader: withReader ? recordingReader() : null,
  });
}

function recordingReader() {
  const bytesOf = (path) => {
    const bytes = files.get(path);
    if (!bytes) throw new Error(`No such file: ${path}`);
    return bytes;
  };
  return {
    async read(path, maxBytes) {
      readerCalls.push(['read', path, maxBytes]);
      return bytesOf(path).slice(0, maxBytes);
    },
    async readHead(path, maxBytes) {
      readerCalls.push(['head', path, maxBytes]);
      const bytes = bytesOf(path);
      return { bytes: bytes.slice(0, maxBytes), size: bytes.length };
    },
  };
}

/** A fake worker in place of the HEIC converter's: answers with a JPEG, or fails on request. */
let conversions;
let converterFails;
let converterRefuses; // the worker's refusal of a picture over the pixel limit
let heldConversion;
class FakeWorker {
  constructor(url) {
    this.url = String(url);
  }
  postMessage(message) {
    conversions.push(message);
    const answer = async () => {
      if (heldConversion) await heldConversion.promise;
      if (converterFails) return { id: message.id, error: 'No image found in the HEIF file' };
      if (converterRefuses) return { id: message.id, error: converterRefuses, name: 'PixelLimitError' };
      return { id: message.id, result: new Blob([CONVERTED], { type: 'image/jpeg' }) };
    };
    answer().then((data) => this.onmessage({ data }));
  }
  terminate() {}
}

/** Object URLs made and released, to check that they balance. */
let created;
let revoked;
let blobs;

beforeEach(() => {
  resetState();
  installShell();
  conversions = [];
  converterFails = false;
  converterRefuses = null;
  heldConversion = null;
  vi.stubGlobal('Worker', FakeWorker);
  created = [];
  revoked = [];
  blobs = new Map();
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:varlo/${created.length + 1}`;
    created.push(url);
    blobs.set(url, blob);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => revoked.push(url));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  geocodeCurrent.mockClear();
  thumbnailFromBlob.mockClear();
});

afterEach(() => {
  cancelAhead();
  dropAhead();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const pictureBytes = async () => new Uint8Array(await blobs.get(state.imageUrl).arrayBuffer());
const liveUrls = () => created.filter((url) => !revoked.includes(url));
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const loggedWith = (text) => console.error.mock.calls.some(([first]) => first === text);

describe('ordinary images', () => {
  it('shows the native screen picture with the whole picture size, and the file size and tags', async () => {
    const jpeg = jpegWithExif(TINY_JPEG, [cameraIfd({ make: 'Canon' })]);
    files.set('/photos/a.jpg', jpeg);
    Object.assign(state, { zoom: 3, panOffset: { x: 4, y: 5 } });
    await loadImage('/photos/a.jpg');
    expect(await pictureBytes()).toEqual(screenBytes('/photos/a.jpg'));
    expect(pictureRequests).toMatchObject([{ path: '/photos/a.jpg', ticket: expect.any(Number) }]);
    expect(state).toMatchObject({ displayedPath: '/photos/a.jpg', fileSize: jpeg.length, zoom: 1, panOffset: { x: 0, y: 0 } });
    expect(state.naturalSize).toEqual(NATURAL);
    expect(state.exifTags.Make.description).toBe('Canon');
    expect(geocodeCurrent).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a fitted zoom keeps the screen picture', 0.5, false],
    ['a zoom beyond its pixels shows the file itself, typed for SVG', 2, true],
  ])('%s', async (_, zoom, replaced) => {
    const svg = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"/>');
    files.set('/art/logo.svg', svg);
    await loadImage('/art/logo.svg');
    const screen = state.imageUrl;
    state.zoom = zoom;
    await followZoom();
    expect(state.imageUrl !== screen).toBe(replaced);
    expect(state).toMatchObject({ displayedPath: '/art/logo.svg', naturalSize: NATURAL, zoom });
    if (replaced) {
      expect(await pictureBytes()).toEqual(svg);
      expect(blobs.get(state.imageUrl).type).toBe('image/svg+xml');
      expect(revoked).toContain(screen);
    }
    expect(liveUrls()).toEqual([state.imageUrl]);
  });

  it('has the full-size decode made for its load once it has stayed, and a zoom beyond its pixels reads no file', async () => {
    files.set('/photos/a.jpg', TINY_JPEG);
    await loadImage('/photos/a.jpg');
    expect(fullPictureRequests).toEqual([]);
    await new Promise((resolve) => setTimeout(resolve, FULL_PICTURE_SETTLE_MS + 20));
    expect(fullPictureRequests).toEqual([{ path: '/photos/a.jpg', ticket: pictureRequests[0].ticket }]);
    const screen = state.imageUrl;
    const reads = fileReads.length;
    state.zoom = 3;
    await followZoom();
    expect(state.imageUrl).toBe(screen); // the tiles sharpen it
    expect(fileReads).toHaveLength(reads);
  });

  it.each([
    ['an animation moves: its file is shown', { 'X-Frames': 24, 'X-Still': 0 }, true],
    ['an animation too costly to animate stays the still first frame, at every zoom', { 'X-Frames': 3000, 'X-Still': 1 }, false],
    ['a picture of one frame stays the screen picture, which tiles sharpen beyond it', { 'X-Frames': 1, 'X-Still': 0 }, false],
  ])('%s', async (_, headers, replaced) => {
    const gif = new TextEncoder().encode('GIF89a');
    files.set('/fun/moving.gif', gif);
    pictureHeaders.set('/fun/moving.gif', headers);
    await loadImage('/fun/moving.gif');
    expect(await pictureBytes()).toEqual(replaced ? gif : screenBytes('/fun/moving.gif'));
    if (replaced) return;
    state.zoom = 2;
    await followZoom();
    expect(await pictureBytes()).toEqual(screenBytes('/fun/moving.gif'));
  });

  // Beyond the screen picture a still picture is sharpened by tiles of the native decode, in its
  // screen picture's colours whatever its format; a document of pages has no tiles, and where the
  // web view would show its file in other colours (it applies the colour profiles of JPEG and PNG
  // files only), the native side makes the whole picture.
  it.each([
    ['/photos/p3.jpg', 1, 'profile', 'tiles'],
    ['/photos/p3.webp', 1, 'profile', 'tiles'],
    ['/photos/print.jpg', 1, 'cmyk', 'tiles'],
    ['/scans/p3.tif', 3, 'profile', 'native'],
    ['/scans/print.tif', 3, 'cmyk', 'native'],
  ])('beyond the screen picture, %s of %d page(s) with colours "%s" is shown through %s', async (path, frames, colours, from) => {
    files.set(path, tiff([cameraIfd()])); // kept as a document, not shown from its bytes
    pictureColours.set(path, colours);
    pictureHeaders.set(path, { 'X-Frames': frames });
    await loadImage(path);
    const screen = state.imageUrl;
    const [{ ticket }] = pictureRequests;
    fileReads = [];
    state.zoom = 2;
    await followZoom();
    expect(fileReads).toEqual([]);
    if (from === 'tiles') {
      expect(state.imageUrl).toBe(screen);
      expect(pictureRequests).toHaveLength(1);
    } else {
      expect(state.imageUrl).not.toBe(screen);
      expect(pictureRequests.slice(1)).toMatchObject([{ path, width: NATURAL.width, height: NATURAL.height, ticket }]);
      expect(await pictureBytes()).toEqual(screenBytes(path));
    }
    expect(liveUrls()).toEqual([state.imageUrl]);
  });

  it('gives an image without readable metadata empty tags and no place-name lookup', async () => {
    files.set('/photos/b.bmp', BMP);
    state.exifTags = { Make: { description: 'old' } };
    await loadImage('/photos/b.bmp');
    expect(state.exifTags).toEqual({});
    expect(state.fileSize).toBe(BMP.length);
    expect(geocodeCurrent).not.toHaveBeenCalled();
    expect(console.error).not.toHaveBeenCalled();
  });

  it('releases the previous picture when the next one is assigned', async () => {
    files.set('/photos/a.jpg', TINY_JPEG);
    files.set('/photos/b.jpg', TINY_JPEG);
    await loadImage('/photos/a.jpg');
    const first = state.imageUrl;
    await loadImage('/photos/b.jpg');
    expect(revoked).toEqual([first]);
    expect(liveUrls()).toEqual([state.imageUrl]);
  });
});

describe('size and metadata from the file\'s head', () => {
  /** `jpeg` with `before` bytes of APP15 segments ahead of its own and `after` bytes past its end. */
  function padded(jpeg, { before = 0, after = 0 }) {
    const segments = [];
    for (let left = before; left > 0; left -= 65535 + 2) {
      const length = Math.min(65535, Math.max(2, left - 2));
      const segment = new Uint8Array(2 + length);
      segment.set([0xff, 0xef, length >> 8, length & 0xff]);
      segments.push(segment);
    }
    const parts = [jpeg.subarray(0, 2), ...segments, jpeg.subarray(2), new Uint8Array(after)];
    const out = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }
  const photo = () => jpegWithExif(TINY_JPEG, [cameraIfd({ make: 'Canon' })]);
  const PNG_START = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const bigPng = () => Uint8Array.from({ length: METADATA_HEAD_BYTES + 1000 }, (_, i) => PNG_START[i] ?? 0);

  it.each([
    // what, path, file, reads, the Make tag read
    ['a JPEG whose metadata ends within the head: the head alone', '/p/a.jpg', () => padded(photo(), { after: 4 * METADATA_HEAD_BYTES }), ['head'], 'Canon'],
    ['a JPEG whose EXIF block lies beyond the head: the whole file too', '/p/a.jpeg', () => padded(photo(), { before: METADATA_HEAD_BYTES + 70000 }), ['head', 'read'], 'Canon'],
    ['a file shorter than the head: the head, which is all of it', '/p/a.JPG', () => photo(), ['head'], 'Canon'],
    ['a PNG, whose metadata may follow the image data: the whole file at once', '/p/a.png', bigPng, ['read'], undefined],
  ])('%s', async (_, path, makeFile, reads, make) => {
    installShell({ withReader: true });
    const file = makeFile();
    files.set(path, file);
    await loadImage(path);
    expect(readerCalls).toEqual(reads.map((kind) => [kind, path, kind === 'head' ? METADATA_HEAD_BYTES : undefined]));
    expect(fileReads).toEqual([]);
    expect(state.fileSize).toBe(file.length);
    expect(state.exifTags.Make?.description).toBe(make);
    expect(await pictureBytes()).toEqual(screenBytes(path));
  });
});

describe('pictures that cannot be shown leave no older picture under the new name', () => {
  beforeEach(async () => {
    files.set('/photos/a.jpg', jpegWithExif(TINY_JPEG, [cameraIfd({ make: 'Canon' })]));
    await loadImage('/photos/a.jpg');
    state.naturalSize = { width: 16, height: 12 };
  });

  it.each([
    ['a file the policy refuses to read', '/photos/._a.jpg', () => failingReads.add('/photos/._a.jpg'), 'Error loading image:', 0],
    ['a file the native side cannot make a picture of', '/photos/e.jpg', () => { files.set('/photos/e.jpg', BMP); refusedPictures.add('/photos/e.jpg'); }, 'Error loading image:', BMP.length],
    ['a RAW file whose metadata cannot be read', '/photos/c.cr2', () => files.set('/photos/c.cr2', BMP), 'Error extracting RAW preview:', BMP.length],
    ['a RAW file without an EXIF thumbnail', '/photos/d.nef', () => files.set('/photos/d.nef', tiff([cameraIfd()])), null, null],
  ])('%s', async (_, path, prepare, logged, size) => {
    prepare();
    await loadImage(path);
    expect(state).toMatchObject({ imageUrl: null, displayedPath: null, naturalSize: { width: 0, height: 0 } });
    if (size !== null) {
      expect(state.fileSize).toBe(size);
      expect(state.exifTags).toEqual({});
    }
    if (logged) expect(loggedWith(logged)).toBe(true);
    expect(liveUrls()).toEqual([]);
  });

  it('drops the displayed picture when the image element cannot decode it', () => {
    const shown = state.imageUrl;
    dropUndisplayablePicture('blob:varlo/elsewhere');
    expect(state.imageUrl).toBe(shown);
    dropUndisplayablePicture(shown);
    expect(state.imageUrl).toBeNull();
    expect(revoked).toContain(shown);
  });
});

describe('camera RAW files', () => {
  it.each(['cr2', 'nef', 'dng', 'arw', 'orf', 'raf', 'rw2', 'pef', 'srw'])('.%s shows the IFD1 JPEG thumbnail', async (extension) => {
    const raw = tiffRaw(TINY_JPEG, { make: 'Camera' });
    files.set(`/raw/IMG.${extension.toUpperCase()}`, raw);
    await loadImage(`/raw/IMG.${extension.toUpperCase()}`);
    expect(await pictureBytes()).toEqual(TINY_JPEG);
    expect(blobs.get(state.imageUrl).type).toBe('image/jpeg');
    expect(state.fileSize).toBe(raw.length);
    expect(state.exifTags.Make.description).toBe('Camera');
    expect(state.exifTags.Thumbnail).toBeUndefined();
    expect(geocodeCurrent).toHaveBeenCalledTimes(1);
    // The full-size decode of the picture before is let go.
    expect(fullPictureRequests).toEqual([{ ticket: expect.any(Number) }]);
  });
});

describe('the HEIC conversion cache', () => {
  const path = '/tmp/a.heic'; // hash -110168661
  const cached = `${CACHE}/${conversionFileName(path)}`;
  const unversioned = `${CACHE}/110168661.jpg`; // where an older build cached it

  beforeEach(async () => {
    files.set(path, HEIC);
    await initCacheFolder();
  });

  it('converts on a miss, saves the JPEG under the path hash and hands it to the thumbnails', async () => {
    await loadImage(path);
    expect(conversions).toHaveLength(1);
    expect(conversions[0]).toMatchObject({ bytes: HEIC, quality: 0.95 });
    expect(await pictureBytes()).toEqual(CONVERTED);
    expect(state.fileSize).toBe(HEIC.length);
    await flush();
    expect(writes).toEqual([[cached, CONVERTED]]);
    expect(thumbnailFromBlob).toHaveBeenCalledWith(path, expect.any(Blob));
  });

  it('reads the cached conversion on a hit, without converting; the size stays the HEIC file size', async () => {
    await loadImage(path);
    await flush();
    await loadImage(path);
    expect(conversions).toHaveLength(1);
    expect(await pictureBytes()).toEqual(CONVERTED);
    expect(blobs.get(state.imageUrl).type).toBe('image/jpeg');
    expect(state.fileSize).toBe(HEIC.length);
    expect(liveUrls()).toEqual([state.imageUrl]);
  });

  it('does not show a conversion an older build cached, its colours unconverted: converts anew and saves it', async () => {
    const older = Uint8Array.from([0xff, 0xd8, 0xff, 0xdb, 1, 1, 1]);
    files.set(unversioned, older);
    await loadImage(path);
    expect(conversions).toHaveLength(1);
    expect(await pictureBytes()).toEqual(CONVERTED);
    await flush();
    expect(writes).toEqual([[cached, CONVERTED]]);
    expect(fileReads).not.toContain(unversioned);
  });

  it.each([
    ['holds JPEG bytes (refused before any worker is asked)', () => files.set(path, jpegWithExif(TINY_JPEG, [cameraIfd()])), 0],
    ['does not decode', () => { converterFails = true; }, 1],
  ])('shows the file bytes and caches nothing when the file %s', async (_, prepare, asked) => {
    prepare();
    const bytes = files.get(path);
    await loadImage(path);
    await flush();
    expect(loggedWith('Error converting HEIC:')).toBe(true);
    expect(conversions).toHaveLength(asked);
    expect(await pictureBytes()).toEqual(bytes);
    expect(writes).toEqual([]);
    expect(thumbnailFromBlob).not.toHaveBeenCalled();
  });

  it('refuses a picture over the pixel limit as any other: no picture, not its bytes, nothing cached', async () => {
    converterRefuses = 'the picture measures 15000 x 15000 pixels, more than the 200 megapixels the viewer decodes';
    await loadImage('/photos/a.jpg');
    await loadImage(path);
    await flush();
    expect(state.imageUrl).toBeNull();
    expect(state.fileSize).toBe(HEIC.length);
    expect(console.error).toHaveBeenCalledWith('Error loading image:', expect.objectContaining({ message: converterRefuses }));
    expect(writes).toEqual([]);
    expect(thumbnailFromBlob).not.toHaveBeenCalled();
  });

  it('converts every time while there is no cache folder', async () => {
    plain.cacheFolder = null;
    await loadImage(path);
    await loadImage(path);
    await flush();
    expect(conversions).toHaveLength(2);
    expect(writes).toEqual([]);
  });

  it('treats an unreadable cached conversion as a miss', async () => {
    files.set(cached, CONVERTED);
    failingReads.add(cached);
    await loadImage(path);
    expect(loggedWith('Error reading cached HEIC:')).toBe(true);
    expect(conversions).toHaveLength(1);
    expect(await pictureBytes()).toEqual(CONVERTED);
  });

  it('saves and hands on the conversion of an overtaken load, but does not show it', async () => {
    files.set('/photos/next.jpg', TINY_JPEG);
    heldConversion = deferred();
    const slow = loadImage(path);
    await vi.waitFor(() => expect(conversions).toHaveLength(1));
    await loadImage('/photos/next.jpg');
    heldConversion.resolve();
    await slow;
    await flush();
    expect(state.displayedPath).toBe('/photos/next.jpg');
    expect(writes).toEqual([[cached, CONVERTED]]);
    expect(thumbnailFromBlob).toHaveBeenCalledWith(path, expect.any(Blob));
    expect(liveUrls()).toEqual([state.imageUrl]);
  });
});

describe('overlapping loads', () => {
  const paths = ['/photos/1.jpg', '/photos/2.heic', '/photos/3.cr2', '/photos/4.bmp'];

  beforeEach(async () => {
    files.set(paths[0], jpegWithExif(TINY_JPEG, [cameraIfd({ make: 'One' })]));
    files.set(paths[1], HEIC);
    files.set(paths[2], tiffRaw(TINY_JPEG, { make: 'Three' }));
    files.set(paths[3], BMP);
    await initCacheFolder();
  });

  it.each([
    ['in the order started', [0, 1, 2, 3]],
    ['in reverse', [3, 2, 1, 0]],
    ['the newest first', [3, 0, 1, 2]],
    ['the newest in the middle', [1, 3, 0, 2]],
  ])('only the newest applies when the reads complete %s', async (_, completionOrder) => {
    for (const path of paths) heldReads.set(path, deferred());
    const loads = paths.map((path) => loadImage(path));
    for (const index of completionOrder) {
      heldReads.get(paths[index]).resolve();
      await flush();
    }
    await Promise.all(loads);
    await flush();
    expect(state.displayedPath).toBe(paths[3]);
    expect(state.fileSize).toBe(BMP.length);
    expect(state.exifTags).toEqual({});
    expect(await pictureBytes()).toEqual(screenBytes(paths[3]));
    expect(liveUrls()).toEqual([state.imageUrl]);
  });

  it('fast navigation over three images keeps the last one and releases the others', async () => {
    for (const path of paths.slice(0, 3)) heldReads.set(path, deferred());
    const loads = paths.slice(0, 3).map((path) => loadImageForNavigation(path));
    expect(plain.mainLoadBusy).toBe(true);
    heldReads.get(paths[2]).resolve();
    await flush();
    heldReads.get(paths[0]).resolve();
    heldReads.get(paths[1]).resolve();
    await Promise.all(loads);
    await flush();
    expect(state.displayedPath).toBe(paths[2]);
    expect(state.exifTags.Make.description).toBe('Three');
    expect(geocodeCurrent).toHaveBeenCalledTimes(1);
    expect(liveUrls()).toEqual([state.imageUrl]);
    expect(plain.mainLoadBusy).toBe(false);
  });

  it('a failing overtaken load changes nothing', async () => {
    failingReads.add(paths[0]);
    heldReads.set(paths[0], deferred());
    const old = loadImage(paths[0]);
    await loadImage(paths[3]);
    heldReads.get(paths[0]).resolve();
    await old;
    expect(state.displayedPath).toBe(paths[3]);
    expect(state.fileSize).toBe(BMP.length);
  });
});

describe('an overtaken load', () => {
  it('asks for no picture when a newer load starts before it has settled, and reads nothing', async () => {
    files.set('/photos/1.jpg', TINY_JPEG);
    files.set('/photos/2.jpg', TINY_JPEG);
    const old = loadImage('/photos/1.jpg');
    await loadImage('/photos/2.jpg');
    await old;
    expect(pictureRequests.map((request) => request.path)).toEqual(['/photos/2.jpg']);
    expect(fileReads).toEqual(['/photos/2.jpg']);
  });

  it('stops the picture and the read it asked for', async () => {
    files.set('/photos/1.jpg', TINY_JPEG);
    files.set('/photos/2.jpg', TINY_JPEG);
    heldReads.set('/photos/1.jpg', deferred());
    const old = loadImage('/photos/1.jpg');
    await vi.waitFor(() => expect(pictureRequests).toHaveLength(1));
    await loadImage('/photos/2.jpg');
    heldReads.get('/photos/1.jpg').resolve();
    await old;
    const [first, second] = pictureRequests;
    expect(first.signal.aborted).toBe(true);
    expect(second.signal.aborted).toBe(false);
    expect(second.ticket).toBeGreaterThan(first.ticket);
    expect(fileReads).toEqual(['/photos/1.jpg', '/photos/2.jpg']);
    expect(readSignals.map((signal) => signal.aborted)).toEqual([true, false]);
    expect(state.displayedPath).toBe('/photos/2.jpg');
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe('the same picture asked for twice in a row', () => {
  it('is made once when the box it is asked for covers the newer one: the newer load takes it over', async () => {
    files.set('/photos/1.jpg', TINY_JPEG);
    heldReads.set('/photos/1.jpg', deferred());
    const first = loadImage('/photos/1.jpg');
    await vi.waitFor(() => expect(pictureRequests).toHaveLength(1));
    const second = loadImage('/photos/1.jpg');
    heldReads.get('/photos/1.jpg').resolve();
    await Promise.all([first, second]);
    expect(pictureRequests).toHaveLength(1);
    expect(pictureRequests[0].signal.aborted).toBe(false);
    // Each load reads the file for its metadata; the overtaken one's read is stopped.
    expect(readSignals.map((signal) => signal.aborted)).toEqual([true, false]);
    expect(state.displayedPath).toBe('/photos/1.jpg');
    expect(liveUrls()).toEqual([state.imageUrl]);
  });

  it('is asked for again, for the larger box, when the image area has grown beyond the one under way', async () => {
    files.set('/photos/1.jpg', TINY_JPEG);
    heldReads.set('/photos/1.jpg', deferred());
    const first = loadImage('/photos/1.jpg'); // before the image area is laid out: the window's size
    await vi.waitFor(() => expect(pictureRequests).toHaveLength(1));
    imageWrapper.value = { clientWidth: 2000, clientHeight: 1048 };
    const second = loadImage('/photos/1.jpg');
    await vi.waitFor(() => expect(pictureRequests).toHaveLength(2));
    heldReads.get('/photos/1.jpg').resolve();
    await Promise.all([first, second]);
    expect(pictureRequests.map(({ width, height, signal }) => [width, height, signal.aborted])).toEqual([
      [innerWidth, innerHeight, true],
      [2000, 1000, false],
    ]);
    imageWrapper.value = null;
  });
});

describe('navigation loads', () => {
  it('keep the busy flag set while any of them runs and until navigation has settled, not only until the first ends', async () => {
    for (const path of ['/photos/0.jpg', '/photos/1.jpg']) {
      files.set(path, BMP);
      heldReads.set(path, deferred());
    }
    noteMove(0, 1);
    const first = loadImageForNavigation('/photos/0.jpg');
    noteMove(1, 2); // a held key's next press
    const second = loadImageForNavigation('/photos/1.jpg');
    heldReads.get('/photos/0.jpg').resolve();
    await first;
    expect(plain.mainLoadBusy).toBe(true);
    heldReads.get('/photos/1.jpg').resolve();
    await second;
    expect(plain.mainLoadBusy).toBe(true); // the next press may come yet
    await vi.waitFor(() => expect(plain.mainLoadBusy).toBe(false));
  });

  it('clear the busy flag also when the load fails', async () => {
    const load = loadImageForNavigation('/missing.jpg');
    expect(plain.mainLoadBusy).toBe(true);
    await load;
    await vi.waitFor(() => expect(plain.mainLoadBusy).toBe(false));
    expect(loggedWith('Error loading image:')).toBe(true);
  });
});

describe('pictures made ahead', () => {
  const named = (name) => ({ name: `${name}.jpg`, path: `/photos/${name}.jpg` });
  const aheadRequests = () => pictureRequests.filter((request) => request.ticket === undefined);

  beforeEach(() => {
    for (const name of ['a', 'b', 'c']) files.set(`/photos/${name}.jpg`, jpegWithExif(TINY_JPEG, [cameraIfd({ make: name })]));
    state.images = ['a', 'b', 'c'].map(named);
  });

  it('are the neighbours, made once the picture has settled; moving onto one asks and reads nothing', async () => {
    await loadImage('/photos/a.jpg');
    await vi.waitFor(() => expect(aheadRequests().map((request) => request.path)).toEqual(['/photos/b.jpg', '/photos/c.jpg']));
    expect(aheadRequests().every((request) => request.ahead === aheadRun())).toBe(true);
    await flush();
    const asked = pictureRequests.length;
    const read = fileReads.length;
    state.currentIndex = 1;
    await loadImageForNavigation('/photos/b.jpg');
    expect(pictureRequests).toHaveLength(asked);
    expect(fileReads).toHaveLength(read);
    expect(await pictureBytes()).toEqual(screenBytes('/photos/b.jpg'));
    expect(state).toMatchObject({ displayedPath: '/photos/b.jpg', naturalSize: NATURAL });
    expect(state.exifTags.Make.description).toBe('b');
  });

  it('one that has come is shown in the turn of the move itself, with its facts', async () => {
    await loadImage('/photos/a.jpg');
    await vi.waitFor(() => expect(aheadRequests()).toHaveLength(2));
    await vi.waitFor(() => expect(created).toHaveLength(3));
    await flush();
    const load = loadImageForNavigation('/photos/b.jpg');
    expect(state.displayedPath).toBe('/photos/b.jpg');
    expect(state.exifTags.Make.description).toBe('b');
    await load;
  });

  it('those never shown are released once dropped', async () => {
    await loadImage('/photos/a.jpg');
    await vi.waitFor(() => expect(aheadRequests()).toHaveLength(2));
    await vi.waitFor(() => expect(created).toHaveLength(3)); // a's, and the two made ahead, decoded
    dropAhead(); // another folder
    await flush();
    expect(liveUrls()).toEqual([state.imageUrl]);
  });

  it('a picture asked for carries the run ahead, which drops the older runs\' waiting work', async () => {
    await loadImage('/photos/a.jpg');
    await vi.waitFor(() => expect(aheadRequests()).toHaveLength(2));
    dropAhead(); // another folder
    await loadImage('/photos/c.jpg');
    expect(pictureRequests.at(-1)).toMatchObject({ path: '/photos/c.jpg', ticket: expect.any(Number), ahead: aheadRun() });
    expect(pictureRequests.at(-1).ahead).toBeGreaterThan(aheadRequests()[0].ahead);
  });

  it('one moved onto while under way, then dropped by a newer run, is asked for again', async () => {
    const held = deferred();
    heldReads.set('/photos/b.jpg', held);
    await loadImage('/photos/a.jpg');
    await vi.waitFor(() => expect(aheadRequests()).toHaveLength(2));
    state.currentIndex = 1;
    const load = loadImageForNavigation('/photos/b.jpg');
    await flush();
    droppedAhead.add('/photos/b.jpg');
    held.resolve();
    await load;
    expect(pictureRequests.at(-1)).toMatchObject({ path: '/photos/b.jpg', ticket: expect.any(Number) });
    expect(state.displayedPath).toBe('/photos/b.jpg');
    expect(await pictureBytes()).toEqual(screenBytes('/photos/b.jpg'));
  });
});
