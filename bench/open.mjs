// Measures the main road for bench/open (which builds its helper and provides the display), black
// box, beside the image viewers a Linux user would pick instead, in the same run:
//
// 1. Exec to the picture on the screen (seen by picture-watch from the X server) for a 24-megapixel
//    JPEG, the same in Display P3 (its colours converted to sRGB on the way), a 24-megapixel PNG,
//    and one image of a folder of 1,000 and of 10,000 images, for the viewer and for qimgv and feh
//    when they are installed. Goals: the JPEG and the PNG at most 1.0 x qimgv; the 10,000 folder at
//    most 1.1 x the 1,000 one; the P3 JPEG's ratio to the JPEG is the cost of its conversion.
// 2. Memory: the proportional set size of the whole process tree with the JPEG shown, taken once
//    the viewer's page has reported its picture (the peers: once it is on the screen). Goal: at
//    most 300 MB.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import {
  benchFolder, benchPhoto, installed, loadAverage, median, nowMs, pssMb, sleep, spread, startProgram, stopProgram, until,
} from './measure.mjs';

// --only folders: only the folder cases, for the viewer alone (the folder goal compares the viewer
// with itself); --only files: only the JPEGs and the PNG.
const { values: options } = parseArgs({
  options: { watch: { type: 'string' }, runs: { type: 'string', default: '5' }, only: { type: 'string' } },
});
if (options.only !== undefined && !['folders', 'files'].includes(options.only)) {
  console.error(`bench/open: --only takes "folders" or "files", not "${options.only}"`);
  process.exit(2);
}
const RUNS = Number(options.runs);
const QIMGV_GOAL = 1.0;
const FEH_JPEG_GOAL = 0.5; // the native first picture
const FOLDER_GOAL = 1.1;
const PSS_GOAL_MB = 300;
const FOLDER_SIZES = [1000, 10000];
// Around the middle of the 1280 x 800 display: inside the fitted picture of every viewer, outside
// the viewer's empty screen's logo, texts and buttons.
const WATCH_POINTS = ['700,330', '560,420', '840,460'];

const { root, env } = benchFolder('open');

const plasma = join(root, 'plasma.png');
const start = (command, args) => startProgram(command, args, env);
const stop = stopProgram;

/** The viewer's page has reported its first picture on screen (printed under --bench-steps). */
const PICTURE_REPORTED = /^\[Varlo\] Step page-report (no-)?picture at/m;

/**
 * Exec of `command args` to the picture on the screen; with `measureMemory`, the PSS once the
 * viewer's page has reported its picture (a peer's picture on the screen is its report); the
 * viewer is stopped `keepMs` after the picture at the earliest.
 */
async function execToPicture([command, ...args], measureMemory = false, keepMs = 0) {
  const watcher = start(options.watch, ['30000', ...WATCH_POINTS]);
  await sleep(100); // the watcher has looked at an empty screen before the viewer starts
  const began = nowMs();
  const viewer = start(command, args);
  const code = await watcher.ended;
  try {
    if (code !== 0) throw new Error(`${command}: the picture did not appear within 30 s`);
    const ms = Number(watcher.out.trim()) - began;
    await sleep(keepMs);
    if (!measureMemory) return { ms };
    if (command === process.env.VARLO_BINARY) {
      await until('the page to report its picture', () => PICTURE_REPORTED.test(viewer.out), 30000);
    }
    return { ms, pss: pssMb(viewer.pid) };
  } finally {
    await stop(viewer);
    await sleep(300);
  }
}

// How each viewer is asked to show a file (`folder` given when the file's folder should be listed).
const VIEWERS = [
  { name: 'viewer', command: (file) => [process.env.VARLO_BINARY, '--bench-steps', file] },
  { name: 'qimgv', command: (file) => ['qimgv', file] },
  { name: 'feh', command: (file, folder) => (folder ? ['feh', '--start-at', file, folder] : ['feh', file]) },
].filter((viewer) => viewer.name === 'viewer' || (options.only !== 'folders' && installed(viewer.name)));

try {
  console.log('Making the pictures...');
  const jpeg = join(root, 'jpeg', 'photo.jpg');
  const png = join(root, 'png', 'photo.png');
  const p3 = join(root, 'jpeg-p3', 'photo.jpg');
  for (const file of options.only === 'folders' ? [jpeg] : [jpeg, png]) {
    mkdirSync(join(file, '..'), { recursive: true });
    benchPhoto(file, { plasma });
  }
  if (options.only !== 'folders') {
    // The same photo as a phone stores it: its colours in Display P3, which that profile tells.
    mkdirSync(join(p3, '..'), { recursive: true });
    execFileSync('vips', ['icc_transform', jpeg, `${p3}[Q=92]`, 'p3', '--input-profile', 'srgb']);
  }
  // Folders: every entry a link to the one photo; the requested one in the middle.
  const folders = FOLDER_SIZES.map((size) => {
    const folder = join(root, `folder-${size}`);
    mkdirSync(folder);
    const name = (i) => `IMG_${String(i).padStart(5, '0')}.jpg`;
    for (let i = 0; i < size; i++) linkSync(jpeg, join(folder, name(i)));
    return { size, folder, target: join(folder, name(size / 2)) };
  });
  const cases = [
    ...(options.only === 'folders' ? [] : [
      { label: '24 MP JPEG', file: jpeg, memory: true },
      { label: '24 MP P3 JPEG', file: p3 },
      { label: '24 MP PNG', file: png },
    ]),
    ...(options.only === 'files' ? [] : folders.map(({ size, folder, target }) => (
      { label: `one image of ${size.toLocaleString('en')}`, file: target, folder }))),
  ];

  const times = new Map(); // "case|viewer" -> [ms]
  const memory = new Map(); // viewer -> [MB]
  // Each once untimed, so that caches and data folders are in place (the viewer's page writes its
  // layout file, as in any session, before it is stopped).
  for (const viewer of VIEWERS) await execToPicture(viewer.command(jpeg), false, 8000).catch(() => {});
  for (let run = 0; run < RUNS; run++) {
    for (const item of cases) {
      for (const viewer of VIEWERS) {
        const { ms, pss } = await execToPicture(viewer.command(item.file, item.folder), item.memory);
        const key = `${item.label}|${viewer.name}`;
        times.set(key, [...(times.get(key) ?? []), ms]);
        if (pss !== undefined) memory.set(viewer.name, [...(memory.get(viewer.name) ?? []), pss]);
      }
    }
  }

  console.log(`Exec to the picture on screen, Xvfb 1280 x 800 + openbox (median of ${RUNS} runs, fastest-slowest), ${loadAverage()}:`);
  console.log(`  ${''.padEnd(24)}${VIEWERS.map((v) => v.name.padStart(18)).join('')}`);
  for (const item of cases) {
    const cells = VIEWERS.map((v) => {
      const values = times.get(`${item.label}|${v.name}`);
      return `${median(values).toFixed(0)} (${spread(values)})`.padStart(18);
    });
    console.log(`  ${item.label.padEnd(24)}${cells.join('')}`);
  }
  const withFiles = options.only !== 'folders';
  const withFolders = options.only !== 'files';
  if (withFiles) {
    const pss = VIEWERS.map((v) => `${median(memory.get(v.name)).toFixed(0)} MB`.padStart(18));
    console.log(`  ${'PSS, the JPEG shown'.padEnd(24)}${pss.join('')}`);
  }

  const ours = (label) => median(times.get(`${label}|viewer`));
  const verdicts = [];
  if (withFiles && VIEWERS.some((v) => v.name === 'qimgv')) {
    for (const label of ['24 MP JPEG', '24 MP PNG']) {
      const ratio = ours(label) / median(times.get(`${label}|qimgv`));
      verdicts.push(ratio <= QIMGV_GOAL);
      console.log(`  ${`ratio to qimgv, ${label}`.padEnd(40)} ${ratio.toFixed(2)} x  (goal at most ${QIMGV_GOAL} x)`);
    }
  }
  if (withFiles && VIEWERS.some((v) => v.name === 'feh')) {
    for (const label of ['24 MP JPEG', '24 MP PNG']) {
      const ratio = ours(label) / median(times.get(`${label}|feh`));
      if (label === '24 MP JPEG') verdicts.push(ratio <= FEH_JPEG_GOAL);
      const goal = label === '24 MP JPEG' ? `  (goal at most ${FEH_JPEG_GOAL} x)` : '';
      console.log(`  ${`ratio to feh, ${label}`.padEnd(40)} ${ratio.toFixed(2)} x${goal}`);
    }
  }
  if (withFiles) {
    const ratio = ours('24 MP P3 JPEG') / ours('24 MP JPEG');
    console.log(`  ${'ratio P3 JPEG / JPEG (its conversion)'.padEnd(40)} ${ratio.toFixed(2)} x`);
  }
  if (withFolders) {
    const folderRatio = ours('one image of 10,000') / ours('one image of 1,000');
    verdicts.push(folderRatio <= FOLDER_GOAL);
    console.log(`  ${'ratio 10,000 folder / 1,000 folder'.padEnd(40)} ${folderRatio.toFixed(2)} x  (goal at most ${FOLDER_GOAL} x)`);
  }
  if (withFiles) {
    const ourPss = median(memory.get('viewer'));
    verdicts.push(ourPss <= PSS_GOAL_MB);
    console.log(`  ${'PSS ratio to the goal'.padEnd(40)} ${(ourPss / PSS_GOAL_MB).toFixed(2)} x  (goal at most 1 x ${PSS_GOAL_MB} MB)`);
  }
  console.log(`Open ${verdicts.every(Boolean) ? 'within the goals' : 'over a goal'} (${loadAverage()}).`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
