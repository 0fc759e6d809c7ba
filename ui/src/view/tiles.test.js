import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { deferred } from '../../../tests/ui/deferred.js';
import { resetState, state } from '../core/state.js';
import { forgetScreenPicture, rememberScreenPicture } from '../media/picture.js';
import {
  FULL_PICTURE_SETTLE_MS, MOST_TILES_ASKED, drawsTiles, followView, levelSize, prepareFullPicture,
  tileLevel, tilePlace, tilesInView,
} from './tiles.js';

const NATURAL = { width: 6000, height: 4000 };
const AREA = { width: 1280, height: 848 }; // 800 px below the toolbar

describe('tile levels', () => {
  it.each([
    [2, 0], [1, 0], [0.75, 0], [0.5, 1], [0.3, 1], [0.25, 2], [0.2, 2], [0.01, 6],
  ])('a picture drawn at %d of its size is drawn from level %d', (scale, level) => {
    expect(tileLevel(scale)).toBe(level);
  });

  it('halves the size at each level, sides rounded up, as the native side does', () => {
    expect(levelSize({ width: 1100, height: 600 }, 0)).toEqual({ width: 1100, height: 600 });
    expect(levelSize({ width: 1100, height: 600 }, 1)).toEqual({ width: 550, height: 300 });
    expect(levelSize({ width: 1100, height: 600 }, 3)).toEqual({ width: 138, height: 75 });
  });

  it('places each tile in percent of the picture, the last column and row narrower', () => {
    const natural = { width: 1100, height: 600 };
    expect(tilePlace(natural, { level: 0, column: 0, row: 0 })).toEqual({
      left: 0, top: 0, width: (512 / 1100) * 100, height: (512 / 600) * 100,
    });
    const last = tilePlace(natural, { level: 0, column: 2, row: 1 });
    expect(last.left + last.width).toBeCloseTo(100, 10);
    expect(last.top + last.height).toBeCloseTo(100, 10);
    expect(tilePlace(natural, { level: 1, column: 1, row: 0 })).toMatchObject({ left: (512 / 550) * 100, width: (38 / 550) * 100 });
  });
});

describe('the tiles in view', () => {
  const keys = (tiles) => tiles.map(({ column, row }) => `${column},${row}`);

  it('at 100 %, centred: those under the area, nearest the middle first', () => {
    const tiles = tilesInView({ natural: NATURAL, zoom: 1, pan: { x: 0, y: 0 }, area: AREA }, 0, 0);
    // The area shows picture columns 2360 to 3640 and rows 1552 to 2400.
    expect(new Set(keys(tiles))).toEqual(new Set(['4,3', '5,3', '6,3', '7,3', '4,4', '5,4', '6,4', '7,4']));
    // The middle of the view is the picture's (3000, 1976): the tile from 2560, 1536 holds it.
    expect(keys(tiles)[0]).toBe('5,3');
    expect(tiles.every((tile) => tile.level === 0)).toBe(true);
  });

  it('with the pan moved and tiles ahead of it', () => {
    const view = { natural: NATURAL, zoom: 1, pan: { x: 2360, y: 0 }, area: AREA }; // the picture's left edge at the area's
    const seen = tilesInView(view, 0, 0);
    expect(Math.min(...seen.map((t) => t.column))).toBe(0);
    expect(Math.max(...seen.map((t) => t.column))).toBe(2);
    const ahead = tilesInView(view, 0, 300);
    expect(Math.max(...ahead.map((t) => t.column))).toBe(3);
    expect(Math.min(...ahead.map((t) => t.column))).toBe(0); // none before the first
  });

  it('at a smaller level, fewer and larger tiles', () => {
    const tiles = tilesInView({ natural: NATURAL, zoom: 0.3, pan: { x: 0, y: 0 }, area: AREA }, 1, 0);
    // 1,800 x 1,200 drawn; the level is 3,000 x 2,000, six columns and four rows, all in view.
    expect(tiles).toHaveLength(6 * 4);
    expect(tiles.every((t) => t.level === 1)).toBe(true);
  });

  it('none when the picture is out of sight', () => {
    expect(tilesInView({ natural: NATURAL, zoom: 1, pan: { x: 10000, y: 0 }, area: AREA }, 0, 0)).toEqual([]);
  });
});

describe('which pictures are sharpened by tiles', () => {
  const record = (changes) => ({ natural: NATURAL, shown: { width: 1200, height: 800 }, frames: 1, full: false, ...changes });
  it.each([
    ['a still picture larger than its screen picture', record(), '/p/a.jpg', true],
    ['one whose screen picture holds all its pixels', record({ shown: NATURAL }), '/p/a.jpg', false],
    ['an animation or a document of pages', record({ frames: 3 }), '/p/a.gif', false],
    ['an animation shown as its first frame only', record({ frames: 3000, still: true }), '/p/a.gif', true],
    ['one replaced by the file itself', record({ full: true }), '/p/a.gif', false],
    ['an SVG, drawn sharp by the web view', record(), '/p/logo.SVG', false],
    ['no screen picture at all (RAW, HEIC)', undefined, '/p/a.cr2', false],
  ])('%s: %s', (_, screen, path, tiled) => {
    expect(drawsTiles(screen, path)).toBe(tiled);
  });
});

describe('following the view', () => {
  let shell;
  let held;
  let created;
  let revoked;
  let shown = 0;
  let URL_SHOWN;

  beforeEach(() => {
    resetState();
    held = null;
    shell = installFakeShell({
      files: { '/p/a.jpg': new TextEncoder().encode('A') },
      answers: {
        async 'image:tile'(params, signal) {
          if (held) await held.promise;
          if (signal?.aborted) throw new DOMException('stopped', 'AbortError');
          return { blob: new Blob([`tile ${params.level}/${params.column}/${params.row}`]), header: () => '512' };
        },
      },
    });
    created = 0;
    revoked = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:varlo/tile-${++created}`);
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => revoked.push(url));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    URL_SHOWN = `blob:varlo/screen-${++shown}`; // each test's own picture
    rememberScreenPicture(URL_SHOWN, { natural: NATURAL, shown: { width: 1200, height: 800 }, frames: 1, ticket: 7, full: false });
    Object.assign(state, { imageUrl: URL_SHOWN, displayedPath: '/p/a.jpg', naturalSize: NATURAL, zoom: 0.2, panOffset: { x: 0, y: 0 } });
  });

  afterEach(() => {
    state.imageUrl = null;
    followView(AREA); // lets every tile go
    forgetScreenPicture(URL_SHOWN);
    removeFakeShell();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const tileCalls = () => shell.callsOf('image:tile').map(({ args }) => args);

  it('asks for nothing while the screen picture holds enough pixels', async () => {
    followView(AREA);
    await settle();
    expect(tileCalls()).toEqual([]);
    expect(state.pictureTiles).toEqual([]);
  });

  it('beyond the screen picture, asks for the tiles in view for the picture\'s load, a few at a time, and draws them', async () => {
    state.zoom = 1;
    followView(AREA);
    expect(tileCalls()).toHaveLength(MOST_TILES_ASKED);
    expect(tileCalls()[0]).toMatchObject({ path: '/p/a.jpg', ticket: 7, level: 0 });
    for (let i = 0; i < 10; i++) await settle();
    const wanted = tilesInView({ natural: NATURAL, zoom: 1, pan: { x: 0, y: 0 }, area: AREA }, 0, 256);
    expect(tileCalls()).toHaveLength(wanted.length);
    expect(state.pictureTiles).toHaveLength(wanted.length);
    expect(state.tilesCoverView).toBe(true);
    // The same view again asks for nothing more.
    followView(AREA);
    await settle();
    expect(tileCalls()).toHaveLength(wanted.length);
  });

  it('a pan asks only for the tiles that come into view, and lets go of those gone far from it', async () => {
    state.zoom = 1;
    followView(AREA);
    for (let i = 0; i < 10; i++) await settle();
    const before = tileCalls().length;
    const drawnBefore = state.pictureTiles.map((tile) => tile.key);
    state.panOffset = { x: -600, y: 0 };
    followView(AREA);
    for (let i = 0; i < 10; i++) await settle();
    const added = tileCalls().slice(before);
    expect(added.length).toBeGreaterThan(0);
    expect(added.every(({ column }) => column >= 8)).toBe(true);
    const gone = drawnBefore.filter((key) => !state.pictureTiles.some((tile) => tile.key === key));
    expect(gone.length).toBeGreaterThan(0);
    expect(revoked.length).toBe(gone.length);
  });

  it('keeps a coarser level drawn under the new one until the new one covers the view', async () => {
    state.zoom = 0.3; // level 1
    followView(AREA);
    for (let i = 0; i < 10; i++) await settle();
    const coarse = state.pictureTiles.length;
    held = deferred();
    state.zoom = 0.6; // level 0
    followView(AREA);
    await settle();
    expect(state.pictureTiles).toHaveLength(coarse);
    expect(state.tilesCoverView).toBe(false);
    held.resolve();
    for (let i = 0; i < 20; i++) await settle();
    expect(state.pictureTiles.every((tile) => tile.key.startsWith('0/'))).toBe(true);
    expect(state.tilesCoverView).toBe(true);
  });

  it('lets every tile go, and stops those under way, when another picture is shown', async () => {
    state.zoom = 1;
    held = deferred();
    followView(AREA);
    expect(tileCalls()).toHaveLength(MOST_TILES_ASKED);
    state.imageUrl = 'blob:varlo/other';
    followView(AREA);
    held.resolve();
    for (let i = 0; i < 10; i++) await settle();
    expect(state.pictureTiles).toEqual([]);
    expect(created).toBe(0); // nothing that came late was kept
    expect(tileCalls()).toHaveLength(MOST_TILES_ASKED);
  });

  it('after a tile fails, says so once and asks for no more for that picture', async () => {
    shell.failing['image:tile'] = 'cannot show /p/a.jpg: broken';
    state.zoom = 1;
    followView(AREA);
    for (let i = 0; i < 10; i++) await settle();
    const asked = tileCalls().length;
    expect(console.error).toHaveBeenCalledTimes(1);
    state.panOffset = { x: -600, y: 0 };
    followView(AREA);
    await settle();
    expect(tileCalls()).toHaveLength(asked);
    expect(state.pictureTiles).toEqual([]);
  });

  it('has the full-size decode made once a picture has stayed a moment, not for one passed through', async () => {
    vi.useFakeTimers();
    prepareFullPicture();
    vi.advanceTimersByTime(FULL_PICTURE_SETTLE_MS - 1);
    expect(shell.callsOf('image:full-picture')).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shell.callsOf('image:full-picture').map(({ args }) => args)).toEqual([{ path: '/p/a.jpg', ticket: 7 }]);
    prepareFullPicture();
    state.imageUrl = 'blob:varlo/next';
    vi.advanceTimersByTime(FULL_PICTURE_SETTLE_MS);
    expect(shell.callsOf('image:full-picture')).toHaveLength(1);
  });
});
