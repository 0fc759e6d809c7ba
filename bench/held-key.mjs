// A held arrow key over 24-megapixel photos, in the real window: 1,000 presses of the right arrow
// 20 ms apart (a held key's auto-repeat, sent to the X server by xdotool), then the time from the
// last press to the last picture on the screen, beside the time one press takes to show the next
// picture. Goal: the held key settles within one image load (at most 1 x the one-press time, and
// at most 1 s).
//
// Run through bench/held-key [RUNS].
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const PRESSES = 1000;
const PRESS_GAP_MS = 20;
const DISTINCT = 6; // photos the folder's entries link to, so that each load decodes a file of its own
const SETTLE_GOAL_MS = 1000;

const root = mkdtempSync(join(tmpdir(), 'varlo-bench-held-key-'));
const folder = join(root, 'photos');
mkdirSync(folder);
const name = (i) => `IMG_${String(i).padStart(5, '0')}.jpg`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Photo-like 6000 x 4000 JPEGs of about 7 MB, each with a brightness of its own; the last one 4002 rows high. */
function makePhotos() {
  const plasma = join(root, 'plasma.png');
  execFileSync('convert', ['-seed', '5', '-size', '6000x4000', 'plasma:fractal', '-blur', '0x1', '-attenuate', '0.4',
    '+noise', 'Gaussian', '-depth', '8', plasma]);
  const photos = Array.from({ length: DISTINCT }, (_, i) => {
    const file = join(root, `photo-${i}.jpg`);
    execFileSync('vips', ['linear', '--uchar', plasma, `${file}[Q=92]`, String(0.8 + i * 0.04), '0']);
    return file;
  });
  const last = join(root, 'last.jpg');
  execFileSync('vips', ['embed', photos[0], `${last}[Q=92]`, '0', '0', '6000', '4002', '--extend', 'copy']);
  for (let i = 0; i < PRESSES; i++) linkSync(photos[i % DISTINCT], join(folder, name(i)));
  linkSync(last, join(folder, name(PRESSES)));
}

/**
 * The displayed picture once it is drawn: its address and the size the panel gives it (the name
 * row follows the list at once, the picture only once it has come), else null.
 */
const SHOWN = `
  const img = document.querySelector('.main-image');
  if (!img || !img.complete || !img.naturalWidth) return null;
  return { src: img.src, size: document.querySelector('.info-panel [data-row="dimensions"] .info-value')?.textContent };`;

/** Waits until a picture other than `before` (and, when given, of `size`) is on the screen; the time then. */
async function shownAt(app, { before = null, size = null }, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const shown = await app.exec(SHOWN);
    if (shown && shown.src !== before && (!size || shown.size === size)) return Date.now();
    if (Date.now() > deadline) throw new Error(`the picture was not shown within ${timeoutMs} ms`);
    await sleep(5);
  }
}

const shownSrc = async (app) => (await app.exec(SHOWN))?.src ?? null;

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

async function oneRun() {
  const app = await launch({ args: [join(folder, name(0))], locale: 'en', env: { LANGUAGE: 'en' } });
  try {
    await shownAt(app, {}, 30000);
    await sleep(3000); // the thumbnails under way for the first screenful settle
    const id = app.window();
    xdotool('windowactivate', '--sync', id);
    // One press: the time to show the next picture.
    let before = await shownSrc(app);
    const pressed = Date.now();
    xdotool('key', 'Right');
    const one = (await shownAt(app, { before }, 30000)) - pressed;
    await sleep(500);
    before = await shownSrc(app);
    xdotool('key', 'Left');
    await shownAt(app, { before }, 30000);
    await sleep(500);
    // The held key: the first press is already one; the last one lands on the final picture.
    const began = Date.now();
    xdotool('key', '--delay', '0', '--repeat', String(PRESSES), '--repeat-delay', String(PRESS_GAP_MS), 'Right');
    const lastPress = Date.now();
    const settled = (await shownAt(app, { size: '6000 × 4002 px' }, 120000)) - lastPress;
    app.screenshot?.(join(root, 'held-key.png'));
    return { one, settled, pressing: lastPress - began };
  } finally {
    await app.close();
  }
}

try {
  makePhotos();
  const results = [];
  for (let run = 0; run < RUNS; run++) results.push(await oneRun());
  const one = median(results.map((r) => r.one));
  const settled = median(results.map((r) => r.settled));
  console.log(`${PRESSES} presses ${PRESS_GAP_MS} ms apart over 6000 x 4000 JPEGs (median of ${RUNS} runs):`);
  console.log(`  pressing took                          ${median(results.map((r) => r.pressing)).toFixed(0)} ms`);
  console.log(`  last press to the last picture shown   ${settled.toFixed(0)} ms  (${results.map((r) => r.settled).join(', ')})`);
  console.log(`  one press to the next picture shown    ${one.toFixed(0)} ms  (${results.map((r) => r.one).join(', ')})`);
  console.log(`  ratio to one image load                ${(settled / one).toFixed(2)} x  (goal at most 1 x, and at most ${SETTLE_GOAL_MS} ms)`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
