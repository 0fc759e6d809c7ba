// The picture at full resolution once the zoom goes beyond the screen picture's pixels: square
// tiles cut natively from one decode of the file, kept for the displayed picture, drawn over the
// screen picture in a layer that shares its size and pan. Only the tiles of the part in view (and
// a ring around it, ready for a pan) are asked for, nearest the middle first, at the power-of-two
// scale just above the one drawn; further zooms and pans reuse the same decode, and a pan moves the
// tiles already drawn. The decode itself is made ahead, once a picture has stayed a moment.
import { state } from '../core/state.js';
import { images } from '../native/services.js';
import { isSvgPath, needsFullResolution, screenPictureAt } from '../media/picture.js';
import { TOOLBAR_HEIGHT } from './viewport.js';

/** The side of a tile in its level's pixels, as the native side cuts them. */
export const TILE_SIDE = 512;
/** How far beyond each edge of the view, in CSS pixels, tiles are asked for ahead of a pan. */
export const AHEAD_PX = 256;
/** Tile requests under way at once: enough to keep the image workers busy, no more. */
export const MOST_TILES_ASKED = 6;
/**
 * How long a picture stays on view before its full-size decode is made: a picture only passed
 * through while browsing costs nothing, one looked at is ready for the zoom.
 */
export const FULL_PICTURE_SETTLE_MS = 500;

/**
 * The level whose tiles a picture drawn at `scale` device pixels per picture pixel is drawn from:
 * the picture brought to 1 / 2^level, the smallest that still holds a pixel for each one drawn.
 */
export function tileLevel(scale) {
  return scale >= 1 ? 0 : Math.floor(Math.log2(1 / scale));
}

/** The picture's size at `level` (sides rounded up), as the native side makes it. */
export const levelSize = (natural, level) => ({
  width: Math.ceil(natural.width / 2 ** level),
  height: Math.ceil(natural.height / 2 ** level),
});

/**
 * The tiles of `level` that cover what the image area of client size `area` shows of a picture of
 * `natural` size drawn at `zoom` and moved by `pan`, and `ahead` CSS pixels more each way; nearest
 * the area's middle first. The picture's middle rests in the middle of the space below the toolbar.
 */
export function tilesInView({ natural, zoom, pan, area }, level, ahead) {
  const size = levelSize(natural, level);
  const span = TILE_SIDE * 2 ** level * zoom; // a tile's side as drawn
  const left = area.width / 2 + pan.x - (natural.width * zoom) / 2;
  const top = TOOLBAR_HEIGHT + (area.height - TOOLBAR_HEIGHT) / 2 + pan.y - (natural.height * zoom) / 2;
  const range = (from, to, count) => [
    Math.max(0, Math.floor((from - ahead) / span)),
    Math.min(count - 1, Math.ceil((to + ahead) / span) - 1),
  ];
  const [firstColumn, lastColumn] = range(-left, area.width - left, Math.ceil(size.width / TILE_SIDE));
  const [firstRow, lastRow] = range(-top, area.height - top, Math.ceil(size.height / TILE_SIDE));
  const middle = { x: area.width / 2 - left, y: area.height / 2 - top };
  const tiles = [];
  for (let row = firstRow; row <= lastRow; row++) {
    for (let column = firstColumn; column <= lastColumn; column++) tiles.push({ level, column, row });
  }
  const distance = ({ column, row }) => Math.hypot((column + 0.5) * span - middle.x, (row + 0.5) * span - middle.y);
  return tiles.sort((a, b) => distance(a) - distance(b));
}

/** Where a tile lies in the picture, in percent of its size: { left, top, width, height }. */
export function tilePlace(natural, { level, column, row }) {
  const size = levelSize(natural, level);
  const percent = (part, whole) => (part / whole) * 100;
  const x = column * TILE_SIDE, y = row * TILE_SIDE;
  return {
    left: percent(x, size.width),
    top: percent(y, size.height),
    width: percent(Math.min(TILE_SIDE, size.width - x), size.width),
    height: percent(Math.min(TILE_SIDE, size.height - y), size.height),
  };
}

/**
 * Whether the screen picture `record` of the file at `path` is sharpened by tiles: it holds fewer
 * pixels than the picture, which is still (of one frame, or an animation shown as its first frame
 * only). A moving animation, a document's pages and SVG, which the web view draws sharp at every
 * zoom, are shown from the file itself.
 */
export function drawsTiles(record, path) {
  return Boolean(record) && !record.full && (record.frames === 1 || record.still === true) && !isSvgPath(path) &&
    (record.shown.width < record.natural.width || record.shown.height < record.natural.height);
}

const keyOf = ({ level, column, row }) => `${level}/${column}/${row}`;

// The tiles of the displayed screen picture, by key: { tile, url } once drawn, { tile, abort }
// while asked for, { tile } while waiting to be asked for.
const kept = new Map();
let keptFor = null; // the screen picture's URL they belong to
let failedFor = null; // a screen picture whose tiles cannot be had: no more are asked for
let waiting = [];
let asked = 0;
let lastArea = null;

function forget(key) {
  const entry = kept.get(key);
  entry.abort?.abort();
  if (entry.url) URL.revokeObjectURL(entry.url);
  kept.delete(key);
}

function forgetAll() {
  for (const key of [...kept.keys()]) forget(key);
  waiting = [];
  if (state.pictureTiles.length) state.pictureTiles = [];
  state.tilesCoverView = false;
}

/** The drawn tiles to the image area, coarser levels first (under the finer ones). */
function publish(natural) {
  const drawn = [...kept.entries()].filter(([, entry]) => entry.url);
  const keys = drawn.map(([key]) => key).join();
  if (keys === state.pictureTiles.map((tile) => tile.key).join()) return;
  state.pictureTiles = drawn
    .sort(([, a], [, b]) => b.tile.level - a.tile.level)
    .map(([key, { tile, url }]) => ({ key, url, ...tilePlace(natural, tile) }));
}

function askWaiting(record, path, url) {
  while (asked < MOST_TILES_ASKED && waiting.length) {
    const key = waiting.shift();
    const entry = kept.get(key);
    if (!entry || entry.abort || entry.url) continue;
    entry.abort = new AbortController();
    asked++;
    images.tile(path, record.ticket, entry.tile, { signal: entry.abort.signal })
      .then(({ blob }) => {
        if (kept.get(key) !== entry || entry.abort.signal.aborted) return;
        const tileUrl = URL.createObjectURL(blob);
        entry.url = tileUrl;
        entry.abort = null;
        followView(lastArea);
      })
      .catch((error) => {
        if (error?.name === 'AbortError' || kept.get(key) !== entry) return;
        console.error('Error loading image:', error);
        failedFor = url;
        forgetAll();
      })
      .finally(() => {
        asked--;
        if (state.imageUrl === url) askWaiting(record, path, url);
      });
  }
}

/**
 * Brings the tiles in line with what the image area of client size `area` shows now: asks for
 * those that come into view, lets go of those that leave it, and keeps a coarser level's tiles
 * drawn until the new level's cover the view.
 */
export function followView(area) {
  lastArea = area;
  const url = state.imageUrl;
  if (url !== keptFor) {
    forgetAll();
    keptFor = url;
  }
  const record = screenPictureAt(url);
  const path = state.displayedPath;
  if (!area || failedFor === url || !drawsTiles(record, path) ||
      !needsFullResolution(state.zoom, record.natural, record.shown)) {
    forgetAll();
    return;
  }
  const level = tileLevel(state.zoom * (globalThis.devicePixelRatio || 1));
  const view = { natural: record.natural, zoom: state.zoom, pan: state.panOffset, area };
  const wanted = tilesInView(view, level, AHEAD_PX);
  const wantedKeys = new Set(wanted.map(keyOf));
  const covered = tilesInView(view, level, 0).every((tile) => kept.get(keyOf(tile))?.url);
  for (const [key, entry] of kept) {
    const underlay = entry.tile.level !== level && entry.url && !covered;
    if (!wantedKeys.has(key) && !underlay) forget(key);
  }
  for (const tile of wanted) if (!kept.has(keyOf(tile))) kept.set(keyOf(tile), { tile });
  waiting = wanted.map(keyOf).filter((key) => !kept.get(key).url && !kept.get(key).abort);
  askWaiting(record, path, url);
  publish(record.natural);
  state.tilesCoverView = covered;
}

/**
 * A screen picture has just been shown: once it has stayed on view a moment, the native side
 * makes its full-size decode, so that a zoom finds it ready.
 */
export function prepareFullPicture() {
  const path = state.displayedPath;
  const record = screenPictureAt(state.imageUrl);
  if (!drawsTiles(record, path)) return;
  setTimeout(() => {
    // Its tiles report what goes wrong; the preparation has nothing to add.
    if (screenPictureAt(state.imageUrl) === record) images.prepareFullPicture(path, record.ticket).catch(() => {});
  }, FULL_PICTURE_SETTLE_MS);
}
