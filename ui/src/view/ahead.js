// Pictures made ahead of navigation. Once a picture has settled (no navigation for
// AHEAD_SETTLE_MS), the native side makes the screen pictures of the next images in the direction
// of travel and of the previous one, after every picture asked for; the page keeps them with the
// files' facts, so that moving onto one shows it without asking anything. A held key moves on
// before the settle and starts nothing ahead; another folder or another box drops it all.
import { state, imageWrapper } from '../core/state.js';
import { newestWins } from '../core/newest.js';
import { relay } from '../native/debugLog.js';
import { isHeicPath, isRawPath } from '../media/extensions.js';
import { pictureBox } from './viewport.js';

/** How long after the last navigation the pictures around the current one are made. */
export const AHEAD_SETTLE_MS = 150;
/** Images made ahead in the direction of travel; the one behind is made too. */
export const AHEAD_IN_TRAVEL = 2;

const runs = newestWins();
runs.take();
let direction = 1;
let lastMove = -Infinity;
let moveBefore = -Infinity;
let lastResize = -Infinity;
let timer = null;
let watchedArea = null;
/**
 * Path -> { box, picture and facts (promises), madePicture and madeFacts (their values once
 * they have come), release, arrived, abort }.
 */
const kept = new Map();

const sameBox = (a, b) => a.width === b.width && a.height === b.height;
const covers = (a, b) => a.width >= b.width && a.height >= b.height;
const nameOf = (path) => path.slice(path.lastIndexOf('/') + 1);

/** The run ahead: a picture asked with it drops the waiting work of the older runs. */
export const aheadRun = () => runs.latest();

function forget(path) {
  const entry = kept.get(path);
  if (!entry) return;
  entry.abort.abort();
  entry.release?.();
  kept.delete(path);
}

/** Drops everything made or under way ahead (another folder, another box). */
export function dropAhead() {
  for (const path of [...kept.keys()]) forget(path);
  runs.take();
}

/** A navigation from index `from` to `to`: the direction of travel, and the settle starts again. */
export function noteMove(from, to) {
  if (to !== from) direction = Math.sign(to - from);
  moveBefore = lastMove;
  lastMove = performance.now();
}

/** Whether the last move came before the one ahead of it had settled: a held key, as a rule. */
export const movingOn = () => lastMove - moveBefore < AHEAD_SETTLE_MS;

/** When navigation will have settled, if no move comes: AHEAD_SETTLE_MS after the last one. */
export const navigationSettlesAt = () => lastMove + AHEAD_SETTLE_MS;

/** When the work ahead may start: the area's size settles too (a resize drag sends a box a frame). */
const aheadSettlesAt = () => Math.max(navigationSettlesAt(), lastResize + AHEAD_SETTLE_MS);

/** A load has started: what was planned for the picture before waits for this one. */
export function cancelAhead() {
  clearTimeout(timer);
  timer = null;
}

/** The picture made ahead for `path` in a box that covers `box`, taken out of the kept ones; or null. */
export function takeAhead(path, box) {
  const entry = kept.get(path);
  if (!entry || !covers(entry.box, box)) return null;
  kept.delete(path);
  void relay(`Picture shown from those made ahead: ${nameOf(path)}`);
  return entry;
}

/** The paths around the current image worth making ahead, the nearest in the direction of travel first. */
export function pathsAhead(images = state.images, index = state.currentIndex, towards = direction) {
  const offsets = [...Array.from({ length: AHEAD_IN_TRAVEL }, (_, i) => towards * (i + 1)), -towards];
  return offsets
    .map((offset) => images[index + offset]?.path)
    .filter((path) => path && !isRawPath(path) && !isHeicPath(path));
}

/**
 * A resize of the image area makes what was made for the old box useless: it goes, and is made
 * again once the size has settled.
 */
function watchArea(make) {
  const area = imageWrapper.value;
  if (!area || area === watchedArea || typeof ResizeObserver === 'undefined') return;
  watchedArea = area;
  let observed = pictureBox();
  new ResizeObserver(() => {
    const box = pictureBox();
    if (sameBox(box, observed)) return;
    observed = box;
    lastResize = performance.now();
    dropAhead();
    planAhead(make);
  }).observe(area);
}

function makeAhead(make) {
  timer = null;
  const box = pictureBox();
  const wanted = new Set(pathsAhead());
  for (const [path, entry] of kept) {
    if (!wanted.has(path) || !sameBox(entry.box, box)) forget(path);
  }
  // Those still under way are asked again with the new run, which drops the older runs' waiting work.
  const run = runs.take();
  for (const path of wanted) {
    if (kept.get(path)?.arrived) continue;
    forget(path);
    const abort = new AbortController();
    const entry = { box, abort, arrived: false, ...make(path, box, run, abort.signal) };
    kept.set(path, entry);
    entry.picture.then(
      (picture) => {
        entry.arrived = true;
        entry.madePicture = picture;
        void relay(`Picture made ahead: ${nameOf(path)}${picture.kept ? ' (kept)' : ''}`);
      },
      () => { if (kept.get(path) === entry) kept.delete(path); },
    );
    entry.facts.then(
      (facts) => { entry.madeFacts = facts; },
      () => { if (kept.get(path) === entry) kept.delete(path); },
    );
  }
}

/**
 * The current picture is shown: once no navigation has come for AHEAD_SETTLE_MS, the pictures
 * around it are made with `make(path, box, run, signal)` → { picture, facts } (two promises) and
 * `release()`, called when one goes unshown. The one taken with takeAhead is its taker's.
 */
export function planAhead(make) {
  cancelAhead();
  watchArea(make);
  const wait = Math.max(0, aheadSettlesAt() - performance.now());
  timer = setTimeout(() => makeAhead(make), wait);
}
