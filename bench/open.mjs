// Measures the main road for bench/open (which builds its helpers and provides the display):
//
// 1. Launch to first picture: from exec of the viewer with a 24-megapixel JPEG to that picture on
//    the screen (seen by picture-watch from the X server), beside feh and qimgv doing the same
//    when they are installed (goal: at most 0.5 x feh), and beside a bare WebKitGTK window's exec
//    to page loaded plus one native decode of the same file (vips).
// 2. openFile in folders of 1,000 and 10,000 such pictures: from the "file-open" event to the
//    requested picture painted, measured in the page; with the page's folder listing and the
//    same listing done natively beside it. Goal: the 10,000 folder at most 1.2 x the 1,000 one.
// 3. Next image: from the right-arrow key to the next 24-megapixel picture painted, beside one
//    native decode.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, linkSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { REPO, launch } from '../tests/e2e/harness.mjs';
import { descendants, stopProcesses } from '../scripts/process-tree.mjs';

const { values: options } = parseArgs({
  options: { bare: { type: 'string' }, watch: { type: 'string' }, runs: { type: 'string', default: '5' } },
});
const RUNS = Number(options.runs);
const LAUNCH_GOAL = 0.5; // of feh's time
const FOLDER_GOAL = 1.2;
const FOLDER_SIZES = [1000, 10000];
// Inside the fitted picture (and inside the natural-size one drawn before the fit) on the
// 1280 x 800 display, and inside feh's and qimgv's windows; outside the empty screen's logo,
// texts and buttons.
const WATCH_POINTS = ['300,200', '900,600', '200,650'];
// Other viewers timed beside this one, when installed.
const PEERS = ['feh', 'qimgv'].filter((name) => {
  try {
    execFileSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

// Not under /tmp: the folder tree lists every ancestor of an opened folder, and a shared /tmp holds
// far more entries than the folders above a user's photos do.
const root = mkdtempSync(join(REPO, 'build-bench', 'open-'));
const home = join(root, 'home');
for (const folder of ['.config', '.local/share', '.cache']) mkdirSync(join(home, folder), { recursive: true });
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, '.config'),
  XDG_DATA_HOME: join(home, '.local/share'),
  XDG_CACHE_HOME: join(home, '.cache'),
  NO_AT_BRIDGE: '1',
};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const spread = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)}`;
const row = (label, values, unit = 'ms') =>
  console.log(`  ${label.padEnd(46)} ${median(values).toFixed(unit === 'ms' ? 0 : 1).padStart(7)} ${unit}  (${spread(values)})`);

/**
 * A photo-like 6000 x 4000 picture, green throughout so that picture-watch can tell it on screen:
 * fractal plasma, blurred a little, with noise, its green lifted and red and blue lowered. About
 * the size of a camera's JPEG. `variant` shifts the brightness so that no two files are alike.
 */
function makePhoto(file, { height = 4000, variant = 0 } = {}) {
  const plasma = join(root, `plasma-${height}.png`);
  if (!existsSync(plasma)) execFileSync('convert', ['-seed', '11', '-size', `6000x${height}`, 'plasma:fractal', '-blur', '0x1', '-attenuate', '0.4',
    '+noise', 'Gaussian', '-depth', '8', plasma]);
  execFileSync('vips', ['linear', '--uchar', plasma, `${file}[Q=92]`, `0.2 ${0.4 + variant * 0.02} 0.2`, `0 ${140 + variant * 4} 0`]);
}

function nativeDecodeMs(file) {
  const began = nowMs();
  execFileSync('vips', ['avg', file], { stdio: 'ignore' });
  return nowMs() - began;
}

function start(binary, args) {
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  child.out = '';
  child.stdout.on('data', (d) => { child.out += d; });
  child.ended = new Promise((done) => child.once('exit', done));
  return child;
}
const stop = (child) => stopProcesses([child.pid, ...descendants(child.pid)], 3000);

/**
 * Exec of a viewer (this one by default) with `photo` to the picture seen on the screen; the
 * viewer is stopped `keepMs` after that.
 */
async function launchToPicture(photo, binary = process.env.VARLO_BINARY, keepMs = 0) {
  const watcher = start(options.watch, ['30000', ...WATCH_POINTS]);
  await sleep(100); // the watcher has looked at an empty screen before the viewer starts
  const began = nowMs();
  const viewer = start(binary, [photo]);
  const code = await watcher.ended;
  try {
    if (code !== 0) throw new Error('the picture did not appear within 30 s');
    await sleep(keepMs);
    return Number(watcher.out.trim()) - began;
  } finally {
    await stop(viewer);
    await sleep(300);
  }
}

/** Exec of the bare web view to its page loaded. */
async function bareStartup() {
  const began = nowMs();
  const child = start(options.bare, ['--quit-on-load']);
  for (const deadline = began + 30000; !/\[bare\] Page loaded/.test(child.out);) {
    if (nowMs() > deadline) throw new Error('the bare web view did not load');
    await sleep(2);
  }
  const took = nowMs() - began;
  await Promise.race([child.ended, sleep(3000)]).then(() => stop(child));
  return took;
}

/** In the page: from `trigger` to a loaded picture of the given natural size painted. */
const TIME_TO_PICTURE = `
  const [width, height, trigger, path] = arguments;
  const done = arguments[arguments.length - 1];
  const before = document.querySelector('.main-image')?.src ?? null;
  const began = performance.now();
  const look = async () => {
    const img = document.querySelector('.main-image');
    if (img && img.src !== before && img.complete && img.naturalWidth === width && img.naturalHeight === height) {
      await img.decode().catch(() => {});
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - began)));
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  if (trigger === 'open') window.__varloDispatch('file-open', path);
  else window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));`;

const PAGE_LISTING = `
  const done = arguments[arguments.length - 1];
  const began = performance.now();
  window.webkit.messageHandlers.varlo.postMessage({ cmd: 'plugin:fs|read_dir', args: { path: arguments[0] } })
    .then((entries) => done({ ms: performance.now() - began, count: entries.length }));`;

function nativeListingMs(folder) {
  const began = nowMs();
  readdirSync(folder, { withFileTypes: true });
  return nowMs() - began;
}

try {
  console.log('Making the pictures...');
  const launchFolder = join(root, 'launch');
  mkdirSync(launchFolder);
  const photo = join(launchFolder, 'photo.jpg');
  makePhoto(photo);
  // Folders: every entry a link to one photo; the requested one, in the middle, a little taller.
  const requested = join(root, 'requested.jpg');
  makePhoto(requested, { height: 4002 });
  const folders = FOLDER_SIZES.map((size) => {
    const folder = join(root, `folder-${size}`);
    mkdirSync(folder);
    const name = (i) => `IMG_${String(i).padStart(5, '0')}.jpg`;
    for (let i = 0; i < size; i++) {
      if (i === size / 2) linkSync(requested, join(folder, name(i)));
      else linkSync(photo, join(folder, name(i)));
    }
    return { size, folder, target: join(folder, name(size / 2)) };
  });
  const nextFolder = join(root, 'next');
  mkdirSync(nextFolder);
  const nextPhotos = Array.from({ length: RUNS + 1 }, (_, i) => join(nextFolder, `photo-${i}.jpg`));
  nextPhotos.forEach((file, i) => makePhoto(file, { variant: i }));

  // 1. Launch to first picture.
  // Each once untimed, so that caches and data folders are in place (the viewer's page writes its
  // layout file, as in any session, before it is stopped).
  await launchToPicture(photo, process.env.VARLO_BINARY, 8000);
  for (const peer of PEERS) await launchToPicture(photo, peer);
  await bareStartup();
  const launchTimes = [];
  const peerTimes = new Map(PEERS.map((peer) => [peer, []]));
  const bareTimes = [];
  const decodeTimes = [];
  for (let run = 0; run < RUNS; run++) {
    launchTimes.push(await launchToPicture(photo));
    for (const peer of PEERS) peerTimes.get(peer).push(await launchToPicture(photo, peer));
    bareTimes.push(await bareStartup());
    decodeTimes.push(nativeDecodeMs(photo));
  }
  const reference = median(bareTimes) + median(decodeTimes);
  const fehRatio = PEERS.includes('feh') ? median(launchTimes) / median(peerTimes.get('feh')) : null;

  // 2 and 3, in one window driven through WebDriver.
  const folderTimes = new Map(FOLDER_SIZES.map((size) => [size, []]));
  const pageListing = new Map(FOLDER_SIZES.map((size) => [size, []]));
  const nativeListing = new Map(FOLDER_SIZES.map((size) => [size, []]));
  const nextTimes = [];
  const app = await launch({ home, keepHome: true });
  try {
    await sleep(2000); // the page's start-up listens to "file-open" last
    for (let run = 0; run <= RUNS; run++) {
      for (const { size, folder, target } of folders) {
        const ms = await app.execAsync(TIME_TO_PICTURE, [6000, 4002, 'open', target]);
        const listing = await app.execAsync(PAGE_LISTING, [folder]);
        if (listing.count !== size) throw new Error(`the page listed ${listing.count} entries of ${size}`);
        if (run === 0) continue; // warm-up round
        folderTimes.get(size).push(ms);
        pageListing.get(size).push(listing.ms);
        nativeListing.get(size).push(nativeListingMs(folder));
      }
    }
    await app.execAsync(TIME_TO_PICTURE, [6000, 4000, 'open', nextPhotos[0]]);
    await sleep(1000); // the folder's thumbnails are made; the next-image loads do not wait for them
    for (let run = 0; run < RUNS; run++) nextTimes.push(await app.execAsync(TIME_TO_PICTURE, [6000, 4000, 'next']));
  } finally {
    await app.close();
  }
  const nextDecode = nextPhotos.map(nativeDecodeMs);

  console.log(`Launch with a 24-megapixel JPEG (median of ${RUNS} runs, fastest-slowest):`);
  row('viewer: exec to the picture on screen', launchTimes);
  for (const peer of PEERS) row(`${peer}: exec to the picture on screen`, peerTimes.get(peer));
  row('bare WebKitGTK window: exec to page loaded', bareTimes);
  row('one native decode (vips avg)', decodeTimes);
  console.log(`  ${'ratio to bare start-up + native decode'.padEnd(46)} ${(median(launchTimes) / reference).toFixed(2).padStart(7)} x`);
  if (fehRatio === null) console.log('  feh is not installed: no goal ratio (apt-get install feh qimgv)');
  else console.log(`  ${'ratio to feh'.padEnd(46)} ${fehRatio.toFixed(2).padStart(7)} x  (goal at most ${LAUNCH_GOAL} x)`);

  console.log(`openFile of the middle picture in a folder of 24-megapixel JPEGs, event to picture painted:`);
  for (const { size } of folders) {
    row(`${size} images: openFile to picture painted`, folderTimes.get(size));
    row(`${size} images: the page's folder listing`, pageListing.get(size));
    row(`${size} images: the same listing done natively`, nativeListing.get(size), 'ms');
  }
  const folderRatio = median(folderTimes.get(10000)) / median(folderTimes.get(1000));
  const listingRatio = median(pageListing.get(10000)) / median(nativeListing.get(10000));
  console.log(`  ${'ratio 10,000 / 1,000'.padEnd(46)} ${folderRatio.toFixed(2).padStart(7)} x  (goal at most ${FOLDER_GOAL} x)`);
  console.log(`  ${'page listing / native listing, 10,000'.padEnd(46)} ${listingRatio.toFixed(1).padStart(7)} x`);

  console.log('Next image (right arrow to the next 24-megapixel picture painted):');
  row('next image', nextTimes);
  row('one native decode (vips avg)', nextDecode);
  console.log(`  ${'ratio to one native decode'.padEnd(46)} ${(median(nextTimes) / median(nextDecode)).toFixed(2).padStart(7)} x`);

  const within = (fehRatio === null || fehRatio <= LAUNCH_GOAL) && folderRatio <= FOLDER_GOAL;
  console.log(`Open ${within ? 'within the goals' : 'over a goal'}.`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
