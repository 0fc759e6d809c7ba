// What the benches share: the figures of a series, the memory of a program and all its processes,
// programs started and stopped with their output kept, the photo-like bench pictures, and the
// machine's load, printed beside every ratio since a loaded machine makes all figures rough.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { descendants, stopProcesses } from '../scripts/process-tree.mjs';
import { REPO } from '../tests/e2e/harness.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
/** "fastest-slowest" of a series. */
export const spread = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)}`;
/** "median (min-max)" of a series; "-" for none. */
export const summary = (values = []) => (values.length ? `${median(values).toFixed(0)} (${spread(values)})` : '-');

/** The machine's load, as uptime prints it. */
export const loadAverage = () => `load average ${loadavg().map((load) => load.toFixed(2)).join(', ')}`;

/** kB of RSS and PSS over the processes. */
export function memoryOf(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch {
      // ended meanwhile
    }
  }
  return { rss, pss };
}

/** A process and everything below it. */
export const treeOf = (pid) => [pid, ...descendants(pid)];

/** The proportional set size of a process and everything below it, in MB. */
export const pssMb = (pid) => memoryOf(treeOf(pid)).pss / 1024;

/** The environment of programs run with `home` as their home, its XDG folders made under it. */
export function benchEnvironment(home) {
  const xdg = {
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
  for (const folder of Object.values(xdg)) mkdirSync(folder, { recursive: true });
  return { ...process.env, HOME: home, ...xdg, NO_AT_BRIDGE: '1' };
}

/**
 * A fresh folder for the bench `name` under build-bench, with a home inside it: { root, env }, env
 * giving every program started in it that home. Not under /tmp: the folder tree lists every
 * ancestor of an opened folder, and a shared /tmp holds far more entries than the folders above a
 * user's photos do.
 */
export function benchFolder(name) {
  mkdirSync(join(REPO, 'build-bench'), { recursive: true });
  const root = mkdtempSync(join(REPO, 'build-bench', `${name}-`));
  return { root, env: benchEnvironment(join(root, 'home')) };
}

/** Starts a program with its standard output kept in `child.out`; `child.ended` settles on its exit. */
export function startProgram(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  child.out = '';
  child.stdout.on('data', (d) => { child.out += d; });
  child.ended = new Promise((done) => child.once('exit', done));
  return child;
}

/** Stops a program started by startProgram and everything it started. */
export const stopProgram = (child) => stopProcesses(treeOf(child.pid), 3000);

/** Polls `test` every 5 ms until it holds; fails after `ms`. */
export async function until(what, test, ms) {
  for (const deadline = Date.now() + ms; !test();) {
    if (Date.now() > deadline) throw new Error(`timeout waiting for ${what}`);
    await sleep(5);
  }
}

/** Whether a command is on the PATH. */
export function installed(command) {
  try {
    execFileSync('which', [command], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/** The linear transform of `vips linear` that gives a grey plasma one dominant channel. */
const TINTS = {
  green: ['0.2 0.4 0.2', '0 140 0'],
  blue: ['0.2 0.2 0.4', '0 0 140'],
  red: ['0.4 0.2 0.2', '140 0 0'],
};

/**
 * A photo-like picture for the benches (`file`'s extension gives the format), tinted `colour`
 * throughout so that picture-watch can tell it on screen: fractal plasma of `size` ("6000x4000"),
 * blurred a little, with noise, made once at `plasma` and tinted for each file. About the size
 * of a camera's JPEG, or of a PNG of a photo.
 */
export function benchPhoto(file, { plasma, size = '6000x4000', colour = 'green', seed = 11 }) {
  if (!existsSync(plasma)) {
    execFileSync('convert', ['-seed', String(seed), '-size', size, 'plasma:fractal', '-blur', '0x1', '-attenuate', '0.4',
      '+noise', 'Gaussian', '-depth', '8', plasma]);
  }
  const suffix = file.endsWith('.jpg') ? '[Q=92]' : '[compression=6]';
  execFileSync('vips', ['linear', '--uchar', plasma, `${file}${suffix}`, ...TINTS[colour]]);
}
