// Thumbnail making in the real window against libvips: thumbnails per second for a folder of 24-
// megapixel JPEGs with a cold cache (each one made) and a warm cache (each one read back), beside
// vipsthumbnail making the same 300 px thumbnails one at a time, and the page's longest frame
// while the run goes.
//
// Run through bench/thumbs [COUNT] [--p3] (default 200 pictures). With --p3, a second cold run
// over the same pictures stored in Display P3, as a phone stores them: the ratio of its rate to the
// first is the cost of converting their colours to sRGB.
//
// Cold: the interval between the first and the last cache file written (their modification
// times); warm: between the first and the last cache file read back (their access times, which the
// file system records on the first read after a write) or made anew (their modification times),
// counted apart. The frame figure is the longest gap between two animation frames of the page
// during the run, and vipsthumbnail in one process per core for reference. Goals: cold rate at
// least 3 x vipsthumbnail's one at a time (about 1 x one process per core); no frame over 50 ms.
// The machine should be otherwise idle: the figures move with its load.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, utimesSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/harness.mjs';
import { THUMBNAIL_CACHE_VERSION } from '../ui/src/thumbs/rules.js';

const args = process.argv.slice(2);
const COUNT = Number(args.find((arg) => !arg.startsWith('--')) ?? 200);
const WITH_P3 = args.includes('--p3');
const FRAME_GOAL_MS = 50;
const RATE_GOAL = 3;

const root = mkdtempSync(join(tmpdir(), 'varlo-bench-thumbs-'));
const home = join(root, 'home');
const photos = join(home, 'Photos');
mkdirSync(photos, { recursive: true });
// The P3 pictures, in a home of their own: their thumbnails are counted apart.
const p3Home = join(root, 'home-p3');
const p3Photos = join(p3Home, 'Photos');
const name = (i) => `p-${String(i).padStart(3, '0')}.jpg`;

/** Runs `jobs` (argument lists of `command`) with as many at once as there are cores. */
async function inParallel(command, jobs) {
  const queue = [...jobs];
  const worker = async () => {
    for (let args = queue.shift(); args; args = queue.shift()) {
      await new Promise((done, fail) => {
        const child = spawn(command, args, { stdio: 'ignore' });
        child.once('exit', (code) => (code === 0 ? done() : fail(new Error(`${command} ${args.join(' ')}: ${code}`))));
      });
    }
  };
  await Promise.all(Array.from({ length: cpus().length }, worker));
}

/**
 * The pictures: one photo-like 6000 x 4000 base (fractal plasma, slightly blurred, with some
 * noise: about 6 MB at quality 92, the size of a camera's JPEG), and COUNT pictures made from it
 * with a brightness and contrast of their own, so that no two files are alike.
 */
async function makePictures() {
  const base = join(root, 'base.jpg');
  execFileSync('convert', ['-seed', '7', '-size', '6000x4000', 'plasma:fractal', '-blur', '0x1', '-attenuate', '0.15',
    '+noise', 'Gaussian', '-quality', '92', base]);
  copyFileSync(base, join(photos, name(0)));
  const jobs = [];
  for (let i = 1; i < COUNT; i += 1) {
    const gain = (0.9 + (i % 20) / 100).toFixed(2);
    const offset = String((i % 7) * 3 - 9);
    jobs.push(['linear', '--uchar', '--', base, `${join(photos, name(i))}[Q=92]`, gain, offset]);
  }
  await inParallel('vips', jobs);
  if (!WITH_P3) return;
  mkdirSync(p3Photos, { recursive: true });
  await inParallel('vips', Array.from({ length: COUNT }, (_, i) =>
    ['icc_transform', join(photos, name(i)), `${join(p3Photos, name(i))}[Q=92]`, 'p3', '--input-profile', 'srgb']));
}

/** vipsthumbnail over the whole folder in one process: the files one after the other. */
function vipsRate() {
  const out = join(root, 'vips-out');
  mkdirSync(out);
  const files = readdirSync(photos).sort().map((file) => join(photos, file));
  const start = process.hrtime.bigint();
  execFileSync('vipsthumbnail', ['--size', '300', '-o', `${out}/%s.jpg[Q=80]`, ...files]);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { seconds, rate: files.length / seconds };
}

/** vipsthumbnail over the folder with one process per core, each making one thumbnail. */
async function vipsParallelRate() {
  const out = join(root, 'vips-parallel');
  mkdirSync(out);
  const files = readdirSync(photos).sort().map((file) => join(photos, file));
  const start = process.hrtime.bigint();
  await inParallel('vipsthumbnail', files.map((file) => ['--size', '300', '-o', `${out}/%s.jpg[Q=80]`, file]));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { seconds, rate: files.length / seconds };
}

// Installed in the page before the folder is opened: the times of its animation frames, for the
// longest gap between two of them from the first thumbnail step to the last.
const INSTRUMENT = `
  window.__bench = { frames: [] };
  const frame = (time) => { window.__bench.frames.push(time); if (!window.__bench.stop) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  return true;`;

const THUMBNAIL_PREFIX = `thumb_${THUMBNAIL_CACHE_VERSION}_`;
const cacheFolderOf = (homeFolder) => join(homeFolder, '.cache', 'com.varlo.viewer', 'heic-cache');
const cacheFolder = cacheFolderOf(home);
const cachedThumbnails = (homeFolder = home) => {
  try {
    return readdirSync(cacheFolderOf(homeFolder)).filter((file) => file.startsWith(THUMBNAIL_PREFIX));
  } catch {
    return [];
  }
};

/** Longest gap between frames in [from, to] (page times), and how many gaps pass the goal. */
function frameFigures(frames, from, to) {
  let longest = 0;
  let over = 0;
  for (let i = 1; i < frames.length; i += 1) {
    if (frames[i] < from || frames[i - 1] > to) continue;
    const gap = frames[i] - frames[i - 1];
    longest = Math.max(longest, gap);
    if (gap > FRAME_GOAL_MS) over += 1;
  }
  return { longest, over };
}

/**
 * Opens the folder in a running viewer the way the system asks it to, once the start-up listens to
 * such requests (its last step, after the pending file). The path names the folder itself, so the
 * folder's first picture is shown once, before the run starts, and not again during it.
 */
async function openFolder(app, folder = photos) {
  await app.waitFor(() => app.debugLogSince().some((line) => line.includes('Pending file: ')), 'the start-up', 15000);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await app.exec('window.__varloDispatch("file-open", arguments[0])', [`${folder}/`]);
}

async function coldRun(homeFolder = home, folder = photos) {
  const app = await launch({ home: homeFolder, locale: 'en', env: { LANGUAGE: 'en' } });
  try {
    await app.exec(INSTRUMENT);
    const pageStart = await app.exec('return performance.now()');
    const wallStart = Date.now();
    await openFolder(app, folder);
    await app.waitFor(() => cachedThumbnails(homeFolder).length === COUNT, `${COUNT} thumbnails made`, COUNT * 5000);
    await app.exec('window.__bench.stop = true');
    const times = cachedThumbnails(homeFolder).map((file) => statSync(join(cacheFolderOf(homeFolder), file)).mtimeMs)
      .sort((a, b) => a - b);
    const seconds = (times.at(-1) - times[0]) / 1000;
    // Page time of the first and last write, from the wall clock offset at the start.
    const toPage = (wall) => pageStart + (wall - wallStart);
    const { frames } = await app.exec('return window.__bench');
    return { seconds, rate: (COUNT - 1) / seconds, frames: frameFigures(frames, toPage(times[0]), toPage(times.at(-1))) };
  } finally {
    await app.close();
  }
}

/**
 * What became of each cache file since `since` (a wall time) while its modification time was
 * `written`: { made, at } when it was written anew, { made: false, at } when it was read back,
 * null while it is untouched.
 */
function cacheFileUse(file, written, since) {
  const { atimeMs, mtimeMs } = statSync(join(cacheFolder, file));
  if (mtimeMs !== written) return { made: true, at: mtimeMs };
  return atimeMs >= since ? { made: false, at: atimeMs } : null;
}

/**
 * The page reads the cache through its own file reader, out of any instrument's reach: the cache
 * files themselves tell which thumbnails were read back and which were made anew. A file system
 * mounted relatime records only the first read after a write, so each file's access time is set
 * before its modification time first.
 */
async function warmRun() {
  const written = new Map(cachedThumbnails().map((file) => {
    const { mtime } = statSync(join(cacheFolder, file));
    utimesSync(join(cacheFolder, file), new Date(mtime.getTime() - 1000), mtime);
    return [file, statSync(join(cacheFolder, file)).mtimeMs];
  }));
  const app = await launch({ home, locale: 'en', env: { LANGUAGE: 'en' } });
  try {
    await app.exec(INSTRUMENT);
    const pageStart = await app.exec('return performance.now()');
    const wallStart = Date.now();
    await openFolder(app);
    const uses = () => [...written].map(([file, mtime]) => cacheFileUse(file, mtime, wallStart)).filter(Boolean);
    await app.waitFor(() => uses().length === COUNT, `${COUNT} thumbnails read back or made (reads show on a file system that records access times)`, COUNT * 2000);
    await app.exec('window.__bench.stop = true');
    const all = uses();
    const times = all.map(({ at }) => at).sort((a, b) => a - b);
    const seconds = (times.at(-1) - times[0]) / 1000;
    const toPage = (wall) => pageStart + (wall - wallStart);
    const { frames } = await app.exec('return window.__bench');
    return { seconds, rate: (COUNT - 1) / seconds, made: all.filter(({ made }) => made).length,
      readBack: all.filter(({ made }) => !made).length, frames: frameFigures(frames, toPage(times[0]), toPage(times.at(-1))) };
  } finally {
    await app.close();
  }
}

const loadBefore = loadavg()[0];
try {
  await makePictures();
  const size = statSync(join(photos, name(0))).size;
  const vips = vipsRate();
  const vipsParallel = await vipsParallelRate();
  const cold = await coldRun();
  if (WITH_P3) {
    const p3 = await coldRun(p3Home, p3Photos);
    console.log(`viewer, cold cache:           ${cold.rate.toFixed(2)} thumbnails/s (${cold.seconds.toFixed(1)} s)`);
    console.log(`viewer, cold cache, P3:       ${p3.rate.toFixed(2)} thumbnails/s (${p3.seconds.toFixed(1)} s)`);
    console.log(`cold rate ratio P3 / sRGB (its conversion): ${(p3.rate / cold.rate).toFixed(2)}`);
  }
  const warm = await warmRun();

  console.log(`${COUNT} pictures of 6000 x 4000 (${(size / 1e6).toFixed(1)} MB each); machine load ${loadBefore.toFixed(1)} -> ${loadavg()[0].toFixed(1)}`);
  console.log(`vipsthumbnail, one at a time: ${vips.rate.toFixed(2)} thumbnails/s (${vips.seconds.toFixed(1)} s)`);
  console.log(`vipsthumbnail, ${cpus().length} at once:  ${vipsParallel.rate.toFixed(2)} thumbnails/s (${vipsParallel.seconds.toFixed(1)} s)`);
  console.log(`viewer, cold cache:           ${cold.rate.toFixed(2)} thumbnails/s (${cold.seconds.toFixed(1)} s)`);
  console.log(`viewer, warm cache:           ${warm.rate.toFixed(2)} thumbnails/s (${warm.seconds.toFixed(1)} s, ${warm.readBack} read back, ${warm.made} made anew)`);
  console.log(`longest frame, cold run:      ${cold.frames.longest.toFixed(1)} ms (${cold.frames.over} over ${FRAME_GOAL_MS} ms)`);
  console.log(`longest frame, warm run:      ${warm.frames.longest.toFixed(1)} ms (${warm.frames.over} over ${FRAME_GOAL_MS} ms)`);
  console.log(`cold rate ratio to vipsthumbnail: ${(cold.rate / vips.rate).toFixed(2)} (goal >= ${RATE_GOAL})`);
  console.log(`cold rate ratio to ${cpus().length} vipsthumbnail at once: ${(cold.rate / vipsParallel.rate).toFixed(2)} (about 1)`);
  console.log(`longest frame ratio to ${FRAME_GOAL_MS} ms: ${(Math.max(cold.frames.longest, warm.frames.longest) / FRAME_GOAL_MS).toFixed(2)} (goal <= 1)`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
