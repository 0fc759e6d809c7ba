// Measures the zoom for bench/zoom (which builds its helpers and provides the display), black box,
// beside the image viewers a Linux user would pick instead, in the same run:
//
// 1. From the zoom action to full-resolution pixels on the screen, for a photo shown fitted and
//    looked at for a moment (--look, 2 s; this viewer's page must be up by then, as its first
//    picture is drawn before the page is). Each viewer is zoomed to 100 % its own way (qimgv "3",
//    eog "1", feh the keypad's "*"; this viewer has no key for 100 % of a large picture, so it gets
//    at once as many zoom steps as bring it to 100 % or just beyond): a 24-megapixel photo (eight
//    steps for this viewer), and a 1600 x 900 one that one step brings from the fit to 100 %, the
//    zoom as a single action for all. The pixels are the file's own once the photo's single-pixel
//    grain is seen in the middle of the screen (zoom-watch). Goal: at most 1.0 x qimgv.
// 2. A drag pan of the 24-megapixel photo at that zoom with the real pointer (XTEST, 2 px every
//    8 ms for 2 s): screen changes per second and the longest time without one. Goals: at least
//    50 a second, no gap over 50 ms. (feh moves nothing for a drag sent through XTEST here: its
//    drag is not measured.)
// 3. Memory: the proportional set size of the whole process tree once zoomed and panned.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { REPO } from '../tests/e2e/harness.mjs';
import { benchFolder, median, pssMb, spread, startProgram as startIn, stopProgram as stop } from './measure.mjs';

const { values: options } = parseArgs({
  options: {
    watch: { type: 'string' },
    zoom: { type: 'string' },
    runs: { type: 'string', default: '5' },
    look: { type: 'string', default: '2000' },
    // Another build of the viewer, measured beside this one in the same run (a change's before).
    before: { type: 'string' },
  },
});
const RUNS = Number(options.runs);
const LOOK_MS = Number(options.look);
const QIMGV_GOAL = 1.0;
const PAN_RATE_GOAL = 50;
const PAN_GAP_GOAL_MS = 50;
// The photos: each zoomed to 100 %, the large one dragged there too.
const PHOTOS = [
  { label: '6000 x 4000 JPEG', width: 6000, height: 4000, drag: true },
  { label: '1600 x 900 JPEG, one step', width: 1600, height: 900, drag: false },
];
const GRAIN_SIGMA = 10;
// Inside the picture of every viewer on the 1280 x 800 display, zoomed or not.
const WATCH_POINTS = ['700,330', '560,420', '840,460'];
const REGION = { x: 540, y: 350, width: 200, height: 100 };
const DRAG = { ms: 2000, stepMs: 8, dx: 2, dy: 1 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const { root, env } = benchFolder('zoom');

const vips = (...args) => execFileSync('vips', args.map(String));

/**
 * A photo-like JPEG of `width` x `height`, green throughout so that picture-watch can tell it on
 * screen: fractal plasma with a grain of single pixels in green (Gaussian, sigma 10), which only
 * the file's own pixels show; a picture made smaller and enlarged again has lost it.
 */
function makePhoto(file, { width, height }) {
  const part = (name) => join(root, name);
  execFileSync('convert', ['-seed', '11', '-size', `${width}x${height}`, 'plasma:fractal', '-blur', '0x1',
    '-depth', '8', part('plasma.png')]);
  vips('gaussnoise', part('noise.v'), width, height, '--sigma', GRAIN_SIGMA, '--mean', 0);
  vips('linear', part('noise.v'), part('zero.v'), 0, 0);
  vips('bandjoin', `${part('zero.v')} ${part('noise.v')} ${part('zero.v')}`, part('grain.v'));
  vips('linear', '--uchar', part('plasma.png'), part('base.v'), '0.15 0.3 0.15', '0 140 0');
  vips('add', part('base.v'), part('grain.v'), part('sum.v'));
  vips('cast', part('sum.v'), `${file}[Q=92]`, 'uchar');
  for (const name of ['plasma.png', 'noise.v', 'zero.v', 'grain.v', 'base.v', 'sum.v']) rmSync(part(name));
}

/**
 * The mean step in green between horizontal neighbours of the photo's own pixels, over as many
 * pixels as the watched region holds: what the screen shows at 100 %.
 */
function grainAt100(file, photo) {
  const part = (name) => join(root, name);
  const { width, height } = REGION;
  const [x, y] = [photo.width / 2, photo.height / 2];
  vips('extract_band', file, part('green.v'), 1);
  vips('crop', part('green.v'), part('left.v'), x, y, width - 1, height);
  vips('crop', part('green.v'), part('right.v'), x + 1, y, width - 1, height);
  vips('subtract', part('left.v'), part('right.v'), part('step.v'));
  vips('abs', part('step.v'), part('size.v'));
  const mean = Number(execFileSync('vips', ['avg', part('size.v')], { encoding: 'utf8' }));
  for (const name of ['green.v', 'left.v', 'right.v', 'step.v', 'size.v']) rmSync(part(name));
  return mean;
}

const start = (command, args) => startIn(command, args, env);
const watch = (...args) => execFileSync(options.zoom, args.map(String), { encoding: 'utf8' }).trim();

const installed = (command) => {
  try {
    execFileSync('which', [command], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

// How each viewer is asked to show the photo and to zoom it to 100 %: the key and how many presses
// (from the fitted picture's width on screen).
const ZOOM_STEP = 1.25;
const stepsTo100 = (fittedWidth, photo) =>
  ['KP_Add', Math.ceil(Math.log(photo.width / fittedWidth) / Math.log(ZOOM_STEP) - 1e-9)];
const VIEWERS = [
  { name: 'viewer', command: (file) => [process.env.VARLO_BINARY, file], zoomKey: stepsTo100 },
  ...(options.before ? [{ name: 'before', command: (file) => [options.before, file], zoomKey: stepsTo100 }] : []),
  { name: 'qimgv', command: (file) => ['qimgv', file], zoomKey: () => ['3', 1] },
  { name: 'eog', command: (file) => ['eog', file], zoomKey: () => ['1', 1] },
  { name: 'feh', command: (file) => ['feh', '--scale-down', file], zoomKey: () => ['KP_Multiply', 1], noDrag: true },
].filter((viewer) => ['viewer', 'before'].includes(viewer.name) || installed(viewer.name));

/** One viewer on a photo: zoom time, drag figures and memory. */
async function zoomAndPan(viewer, { file, photo, threshold }) {
  const [command, ...args] = viewer.command(file);
  const shown = start(options.watch, ['30000', ...WATCH_POINTS]);
  await sleep(100); // the watcher has looked at an empty screen before the viewer starts
  const child = start(command, args);
  try {
    if ((await shown.ended) !== 0) throw new Error(`${viewer.name}: the picture did not appear within 30 s`);
    await sleep(LOOK_MS);
    const middle = [REGION.x + REGION.width / 2, REGION.y + REGION.height / 2];
    execFileSync('xdotool', ['mousemove', ...middle.map(String)]);
    // The keys go to the viewer's window, as they would after a user's click on it.
    const under = /WINDOW=(\d+)/.exec(execFileSync('xdotool', ['getmouselocation', '--shell'], { encoding: 'utf8' }))?.[1];
    if (under) execFileSync('xdotool', ['windowactivate', '--sync', under], { stdio: 'ignore' });
    const [key, presses] = viewer.zoomKey(Number(watch('width', ...middle)), photo);
    const sharp = watch('sharp', 30000, threshold, REGION.x, REGION.y, REGION.width, REGION.height, key, presses);
    const [ms] = sharp.split('\n').at(-1).split(' ').map(Number);
    await sleep(1000); // the zoom has settled
    const [rate, gap] = viewer.noDrag || !photo.drag ? [NaN, NaN] : watch('drag', DRAG.ms, DRAG.stepMs, DRAG.dx, DRAG.dy,
      REGION.x, REGION.y, REGION.width, REGION.height).split(' ').map(Number).slice(1, 3);
    await sleep(300);
    return { ms, presses, rate, gap, pss: pssMb(child.pid) };
  } catch (error) {
    // What the screen showed, for the one who looks into it.
    const shot = join(REPO, 'build-bench', `zoom-failed-${viewer.name}.png`);
    execFileSync('import', ['-window', 'root', shot]);
    throw new Error(`${viewer.name} (the screen: ${shot}): ${error.stdout ?? ''}${error.message}`);
  } finally {
    await stop(child);
    await sleep(300);
  }
}

try {
  console.log('Making the photos...');
  const cases = PHOTOS.map((photo, i) => {
    const file = join(root, `photo-${i}`, 'photo.jpg');
    mkdirSync(join(file, '..'), { recursive: true });
    makePhoto(file, photo);
    const grain = grainAt100(file, photo);
    // Enlarged a little (this viewer lands at 100 % or up to a step beyond), the grain keeps half
    // of its steps; a smaller picture enlarged, or the fitted one, shows a fifth of them or less.
    return { file, photo, grain, threshold: 0.4 * grain, results: new Map(VIEWERS.map((viewer) => [viewer.name, []])) };
  });
  // Each once untimed, so that caches and data folders are in place.
  for (const viewer of VIEWERS) await zoomAndPan(viewer, cases[0]).catch(() => {});
  for (let run = 0; run < RUNS; run++) {
    for (const item of cases) {
      for (const viewer of VIEWERS) item.results.get(viewer.name).push(await zoomAndPan(viewer, item));
    }
  }

  const [load1, load5] = loadavg();
  const load = `load ${load1.toFixed(2)}`;
  console.log(`Zoom to 100 %, Xvfb 1280 x 800 + openbox, each photo looked at ${LOOK_MS} ms first (median of ${RUNS} runs,`);
  console.log(`min-max; load average ${load1.toFixed(2)}, ${load5.toFixed(2)}):`);
  console.log(`  ${''.padEnd(40)}${VIEWERS.map((v) => v.name.padStart(18)).join('')}`);
  const row = (results, label, pick) => {
    const cells = VIEWERS.map((v) => {
      const values = results.get(v.name).map(pick);
      if (values.some(Number.isNaN)) return '-'.padStart(18);
      return `${median(values).toFixed(0)} (${spread(values)})`.padStart(18);
    });
    console.log(`  ${label.padEnd(40)}${cells.join('')}`);
  };
  for (const { photo, results } of cases) {
    console.log(`  ${photo.label}:`);
    row(results, '  zoom key presses', (r) => r.presses);
    row(results, '  zoom to full-resolution pixels, ms', (r) => r.ms);
    if (photo.drag) {
      row(results, '  drag: screen changes a second', (r) => r.rate);
      row(results, '  drag: longest gap, ms', (r) => r.gap);
      row(results, '  PSS zoomed and dragged, MB', (r) => r.pss);
    }
  }

  const verdicts = [];
  for (const { photo, results } of cases) {
    const ours = (pick) => median(results.get('viewer').map(pick));
    for (const peer of VIEWERS.filter((v) => v.name !== 'viewer')) {
      const ratio = ours((r) => r.ms) / median(results.get(peer.name).map((r) => r.ms));
      const goal = peer.name === 'qimgv' ? `  (goal at most ${QIMGV_GOAL} x)` : '';
      if (peer.name === 'qimgv') verdicts.push(ratio <= QIMGV_GOAL);
      console.log(`  ${`zoom ratio to ${peer.name}, ${photo.label}`.padEnd(52)} ${ratio.toFixed(2)} x${goal}   ${load}`);
    }
    if (!photo.drag) continue;
    const rate = ours((r) => r.rate), gap = ours((r) => r.gap);
    verdicts.push(rate >= PAN_RATE_GOAL, gap <= PAN_GAP_GOAL_MS);
    console.log(`  ${'drag changes a second'.padEnd(52)} ${rate.toFixed(0)}  (goal at least ${PAN_RATE_GOAL})   ${load}`);
    console.log(`  ${'drag longest gap'.padEnd(52)} ${gap.toFixed(0)} ms  (goal at most ${PAN_GAP_GOAL_MS} ms)   ${load}`);
  }
  console.log(`Zoom ${verdicts.every(Boolean) ? 'within the goals' : 'over a goal'}.`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
