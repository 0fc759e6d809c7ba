// Measures a browsing session for bench/browse (which builds its helper and provides the display),
// black box, beside the image viewers a Linux user would pick instead, in the same run: the screen
// is polled for the picture (picture-watch) and the keys go through XTEST.
//
// 1. Next and back: in a folder of mixed 12-24 MP photos, JPEG and then PNG, after a pause of 1 s
//    on each picture, Right to the next photo and Left back to the one just seen, each from the
//    press to the picture on the screen. Consecutive photos are tinted green and blue, so that the
//    screen tells which one it shows. Goal: at most 1.0 x qimgv, for JPEG and PNG.
// 2. The held key: over 24 MP JPEGs, 1,000 presses of Right 20 ms apart, from the last press to
//    the last picture (tinted red) on the screen, beside one image's load (three presses 30 ms
//    apart onto a photo not made ahead, from the last press). Goal: at most 1.5 x one load, in
//    every run.
// 3. A walk: Right through mixed 12-24 MP photos, each press once the picture before is shown,
//    with the median step, and the proportional set size of the program and all its processes
//    after the first picture (the viewer's: once its page has reported it), after 100 and after
//    the whole walk (500 by default). Goal: the PSS after the walk at most 1.15 x the PSS after the
//    first picture, and no more than qimgv's.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import {
  benchFolder, benchPhoto, installed, loadAverage, median, pssMb, sleep, startProgram, stopProgram, summary, treeOf,
  until,
} from './measure.mjs';

const { values: options } = parseArgs({
  options: {
    watch: { type: 'string' },
    runs: { type: 'string', default: '3' },
    'held-runs': { type: 'string', default: '10' },
    walk: { type: 'string', default: '500' },
    only: { type: 'string' },
    alone: { type: 'boolean', default: false },
  },
});
const CASES = ['steps', 'held', 'walk'];
if (options.only !== undefined && !CASES.includes(options.only)) {
  console.error(`bench/browse: --only takes ${CASES.join(', ')}, not "${options.only}"`);
  process.exit(2);
}
const wanted = (name) => options.only === undefined || options.only === name;
const RUNS = Number(options.runs);
const HELD_RUNS = Number(options['held-runs']);
const WALK = Number(options.walk);
const STEP_GOAL = 1.0;
const HELD_GOAL = 1.5;
const PSS_GOAL = 1.15;
const PAUSE_MS = 1000;
const PRESSES = 1000;
const PRESS_GAP_MS = 20;
const PICTURE_TIMEOUT_MS = 30000;
const HELD_TIMEOUT_MS = 60000; // a peer that decodes every picture of a held key takes minutes
// Around the middle of the 1280 x 800 display: inside the fitted picture of every viewer, a portrait
// photo's too (in qimgv's 900 x 600 window at 101,120 and eog's picture beside its sidebar as well).
const WATCH_POINTS = ['560,330', '600,420', '660,500'];

const { root, env } = benchFolder('browse');

// How each viewer is asked to show a file among the images of its folder.
const VIEWERS = [
  { name: 'viewer', command: (file) => [process.env.VARLO_BINARY, '--bench-steps', file] },
  { name: 'qimgv', command: (file) => ['qimgv', file] },
  { name: 'feh', command: (file, folder) => ['feh', '--start-at', file, folder] },
  { name: 'eog', command: (file) => ['eog', file] },
].filter((viewer) => viewer.name === 'viewer' || (!options.alone && installed(viewer.name)));
const ours = (viewer) => viewer.name === 'viewer';

/** The viewer's page has reported its first picture (printed under --bench-steps). */
const PICTURE_REPORTED = /^\[Varlo\] Step page-report picture at/m;

/**
 * Waits for the picture tinted `colour` at the watch points, after pressing `key` (`repeat`
 * times, `gap` ms apart) when given: { pressed, shown } on the monotonic clock, or null after
 * `timeoutMs`.
 */
async function watchFor(colour, { key, repeat = 1, gap = 0, timeoutMs = PICTURE_TIMEOUT_MS } = {}) {
  const press = key ? ['--press', key, '--repeat', String(repeat), '--gap', String(gap)] : [];
  const watcher = startProgram(options.watch, [String(timeoutMs), '--colour', colour, ...press, ...WATCH_POINTS], env);
  const code = await watcher.ended;
  const pressed = Number(/^pressed ([\d.]+)$/m.exec(watcher.out)?.[1]);
  const shown = Number(/^([\d.]+)$/m.exec(watcher.out)?.[1]);
  return code === 0 ? { pressed, shown } : null;
}

/** The time from the press of `key` to the picture tinted `colour`, in ms; fails after the timeout. */
async function pressToPicture(key, colour, what) {
  const seen = await watchFor(colour, { key });
  if (!seen) throw new Error(`${what}: the ${colour} picture did not appear within ${PICTURE_TIMEOUT_MS} ms`);
  return seen.shown - seen.pressed;
}

/** Starts `viewer` on `file` of `folder` and waits for its first picture (tinted `colour`), reported. */
async function open(viewer, file, folder, colour) {
  const [command, ...args] = viewer.command(file, folder);
  const watching = watchFor(colour);
  const program = startProgram(command, args, env);
  if (!(await watching)) {
    await stopProgram(program);
    throw new Error(`${viewer.name}: the first picture did not appear within ${PICTURE_TIMEOUT_MS} ms`);
  }
  if (ours(viewer)) await until('the page to report its picture', () => PICTURE_REPORTED.test(program.out), PICTURE_TIMEOUT_MS);
  focus(program);
  return program;
}

/** Gives the keyboard to the window of `program` (or of a process it started), as a click on it would. */
function focus(program) {
  for (const pid of treeOf(program.pid)) {
    try {
      const [id] = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' }).split('\n');
      if (id) {
        execFileSync('xdotool', ['windowactivate', '--sync', id], { stdio: 'ignore' });
        return;
      }
    } catch {
      // no window of its own
    }
  }
}

/**
 * Runs `session` for `viewer`, once more when it fails (a peer that missed a key, say); null when
 * it fails again, which the tables tell.
 */
async function tried(viewer, session) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await session();
    } catch (error) {
      console.log(`  (${viewer.name}: ${error.message}${attempt === 1 ? '; once more' : '; left out'})`);
      if (attempt === 2) return null;
    }
  }
}

const close = async (program) => {
  await stopProgram(program);
  await sleep(300);
};

const name = (i, extension) => `IMG_${String(i).padStart(5, '0')}.${extension}`;
const tint = (i) => (i % 2 ? 'blue' : 'green');
// Mixed 12 to 24 megapixel photos, landscape and portrait.
const SIZES = ['4000x3000', '6000x4000', '5184x3456', '3000x4000', '4896x3264', '6000x4000'];

/** `count` distinct photos of `extension`, tinted green and blue in turn, in a folder of their own. */
function photoFolder(label, extension, count) {
  const folder = join(root, label);
  mkdirSync(folder);
  for (let i = 0; i < count; i++) {
    const size = SIZES[i % SIZES.length];
    benchPhoto(join(folder, name(i, extension)), { plasma: join(root, `plasma-${size}.png`), size, colour: tint(i), seed: 11 + i });
  }
  return folder;
}

/**
 * A folder of `count` entries linked to `photos` (distinct files, each a path of its own to the
 * viewers), entry i to a photo tinted `tintOf(i)`.
 */
function linkedFolder(label, count, photos, tintOf) {
  const folder = join(root, label);
  mkdirSync(folder);
  for (let i = 0; i < count; i++) {
    const colour = tintOf(i);
    const choices = photos.filter((photo) => photo.colour === colour);
    linkSync(choices[Math.floor(i / 3) % choices.length].file, join(folder, name(i, 'jpg')));
  }
  return folder;
}

/** Next and back after a pause on each picture: { next: [ms], back: [ms] } of one session. */
async function stepSession(viewer, folder, extension, steps) {
  const program = await open(viewer, join(folder, name(0, extension)), folder, tint(0));
  const next = [];
  const back = [];
  try {
    for (let at = 0; at < steps; at++) {
      await sleep(PAUSE_MS);
      next.push(await pressToPicture('Right', tint(at + 1), `${viewer.name}, next`));
      await sleep(PAUSE_MS);
      back.push(await pressToPicture('Left', tint(at), `${viewer.name}, back`));
      await sleep(PAUSE_MS);
      await pressToPicture('Right', tint(at + 1), `${viewer.name}, forward again`);
    }
  } finally {
    await close(program);
  }
  return { next, back };
}

/** The held key: { one, settled } in ms (settled null when the last picture did not come in time). */
async function heldSession(viewer, folder) {
  const program = await open(viewer, join(folder, name(0, 'jpg')), folder, 'green');
  try {
    await sleep(PAUSE_MS);
    // Three quick presses: onto the fourth photo (blue, the two between green), made by no work ahead.
    const quick = await watchFor('blue', { key: 'Right', repeat: 3, gap: 30 });
    if (!quick) throw new Error(`${viewer.name}: the fourth photo did not appear`);
    await sleep(PAUSE_MS);
    const held = await watchFor('red', { key: 'Right', repeat: PRESSES, gap: PRESS_GAP_MS, timeoutMs: HELD_TIMEOUT_MS });
    return { one: quick.shown - quick.pressed, settled: held ? held.shown - held.pressed : null };
  } finally {
    await close(program);
  }
}

/** The walk: { steps: [ms], pss: { first, hundred, last } } in MB. */
async function walkSession(viewer, folder) {
  const program = await open(viewer, join(folder, name(0, 'jpg')), folder, tint(0));
  try {
    const pss = { first: pssMb(program.pid) };
    const steps = [];
    for (let at = 1; at <= WALK; at++) {
      steps.push(await pressToPicture('Right', tint(at), `${viewer.name}, walk step ${at}`));
      if (at === 100) pss.hundred = pssMb(program.pid);
    }
    pss.last = pssMb(program.pid);
    return { steps, pss };
  } finally {
    await close(program);
  }
}

const row = (label, cells) => console.log(`  ${label.padEnd(34)}${cells.map((cell) => String(cell).padStart(20)).join('')}`);
const header = () => row('', VIEWERS.map((viewer) => viewer.name));

/** The ratio of our median to qimgv's, with its goal, when qimgv was measured. */
function ratioToQimgv(label, series, goal) {
  const qimgv = series.get('qimgv');
  if (!qimgv?.length || !series.get('viewer')?.length) return null;
  const ratio = median(series.get('viewer')) / median(qimgv);
  console.log(`  ${`ratio to qimgv, ${label}`.padEnd(34)}${ratio.toFixed(2).padStart(8)} x  (goal at most ${goal} x; ${loadAverage()})`);
  return ratio <= goal;
}

try {
  console.log('Making the photos...');
  const verdicts = [];
  // Each viewer once untimed, so that caches and data folders are in place.
  const warm = photoFolder('warm', 'jpg', 2);
  for (const viewer of VIEWERS) await close(await open(viewer, join(warm, name(0, 'jpg')), warm, 'green'));

  if (wanted('steps')) {
    const steps = Math.max(2, RUNS + 1);
    for (const [label, extension] of [['JPEG', 'jpg'], ['PNG', 'png']]) {
      const folder = photoFolder(`steps-${extension}`, extension, steps + 2);
      const next = new Map();
      const back = new Map();
      for (let run = 0; run < RUNS; run++) {
        for (const viewer of VIEWERS) {
          const session = await tried(viewer, () => stepSession(viewer, folder, extension, steps));
          next.set(viewer.name, [...(next.get(viewer.name) ?? []), ...(session?.next ?? [])]);
          back.set(viewer.name, [...(back.get(viewer.name) ?? []), ...(session?.back ?? [])]);
        }
      }
      console.log(`${label}, mixed 12-24 MP, a pause of ${PAUSE_MS} ms on each picture, press to picture in ms, median (min-max):`);
      header();
      row('Right to the next photo', VIEWERS.map((viewer) => summary(next.get(viewer.name))));
      row('Left back to the one just seen', VIEWERS.map((viewer) => summary(back.get(viewer.name))));
      verdicts.push(ratioToQimgv(`${label} next`, next, STEP_GOAL), ratioToQimgv(`${label} back`, back, STEP_GOAL));
    }
  }

  if (wanted('held')) {
    const plasma = join(root, 'plasma-6000x4000.png');
    const photos = ['green', 'blue', 'green', 'blue', 'green', 'blue', 'red'].map((colour, i) => {
      const file = join(root, `held-${i}.jpg`);
      benchPhoto(file, { plasma, colour });
      return { file, colour };
    });
    // 0 to 2 green, 3 blue (the quick presses' photo), then green and blue in turn, the last one red.
    const last = 3 + PRESSES;
    const tintOf = (i) => (i === last ? 'red' : i < 3 ? 'green' : tint(i));
    const folder = linkedFolder('held', last + 1, photos, tintOf);
    const one = new Map();
    const settled = new Map();
    for (const viewer of VIEWERS) {
      for (let run = 0; run < (ours(viewer) ? HELD_RUNS : RUNS); run++) {
        const session = await tried(viewer, () => heldSession(viewer, folder));
        if (!session) continue;
        one.set(viewer.name, [...(one.get(viewer.name) ?? []), session.one]);
        settled.set(viewer.name, [...(settled.get(viewer.name) ?? []), session.settled]);
      }
    }
    console.log(`${PRESSES} presses of Right ${PRESS_GAP_MS} ms apart over 24 MP JPEGs, in ms, median (min-max):`);
    header();
    row('one load (3 quick presses)', VIEWERS.map((viewer) => summary(one.get(viewer.name))));
    row('last press to the last picture', VIEWERS.map((viewer) => {
      const values = settled.get(viewer.name) ?? [];
      return values.includes(null) ? `>${HELD_TIMEOUT_MS} in ${values.filter((v) => v === null).length}` : summary(values);
    }));
    const ourOne = median(one.get('viewer') ?? [NaN]);
    const ratios = (settled.get('viewer') ?? []).map((ms) => (ms === null ? Infinity : ms / ourOne));
    console.log(`  ${'held key / one load, every run'.padEnd(34)}${ratios.map((r) => r.toFixed(2)).join(' ')}  (goal at most ${HELD_GOAL} x in every run; ${loadAverage()})`);
    verdicts.push(ratios.length === HELD_RUNS && ratios.every((ratio) => ratio <= HELD_GOAL));
  }

  if (wanted('walk')) {
    const photos = [];
    for (const [i, size] of SIZES.entries()) {
      for (const colour of ['green', 'blue']) {
        const file = join(root, `walk-${i}-${colour}.jpg`);
        benchPhoto(file, { plasma: join(root, `plasma-${size}.png`), size, colour, seed: 11 + i });
        photos.push({ file, colour });
      }
    }
    const folder = linkedFolder('walk', WALK + 1, photos, tint);
    const walks = new Map();
    for (const viewer of VIEWERS) walks.set(viewer.name, await tried(viewer, () => walkSession(viewer, folder)));
    console.log(`A walk of ${WALK} presses of Right through mixed 12-24 MP JPEGs, each once the picture before is shown:`);
    header();
    row('median step, ms (min-max)', VIEWERS.map((viewer) => summary(walks.get(viewer.name)?.steps)));
    for (const [key, label] of [['first', 'PSS after the first picture'], ['hundred', 'PSS after 100 pictures'], ['last', `PSS after ${WALK} pictures`]]) {
      row(label, VIEWERS.map((viewer) => `${walks.get(viewer.name)?.pss[key]?.toFixed(0) ?? '-'} MB`));
    }
    const pss = walks.get('viewer')?.pss ?? { first: NaN, last: NaN };
    const growth = pss.last / pss.first;
    console.log(`  ${`PSS after ${WALK} / after the first`.padEnd(34)}${growth.toFixed(2).padStart(8)} x  (goal at most ${PSS_GOAL} x; ${loadAverage()})`);
    verdicts.push(growth <= PSS_GOAL);
    const qimgv = walks.get('qimgv');
    if (qimgv && walks.get('viewer')) {
      console.log(`  ${`PSS after ${WALK}, ratio to qimgv`.padEnd(34)}${(pss.last / qimgv.pss.last).toFixed(2).padStart(8)} x  (aim at most 1 x)`);
    }
  }
  console.log(`Browsing ${verdicts.filter((v) => v !== null).every(Boolean) ? 'within the goals' : 'over a goal'} (${loadAverage()}).`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
