// What the black-box benches share: a home of their own for every viewer they start, starting and
// stopping a viewer with everything below it, its memory, and the figures of a set of runs.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO } from '../tests/e2e/harness.mjs';
import { descendants, stopProcesses } from '../scripts/process-tree.mjs';

/**
 * A fresh folder for the bench `name` under build-bench (not under /tmp: the folder tree lists
 * every ancestor of an opened folder, and a shared /tmp holds far more entries than the folders
 * above a user's photos do), with a home inside it: { root, env }, env being the environment that
 * gives every viewer that home.
 */
export function benchFolder(name) {
  mkdirSync(join(REPO, 'build-bench'), { recursive: true });
  const root = mkdtempSync(join(REPO, 'build-bench', `${name}-`));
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
  return { root, env };
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** The fastest and the slowest of `values`, as "min-max". */
export const spread = (values, digits = 0) =>
  `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;

/** `command args` started in `env`, its standard output gathered in `out`, `ended` its exit. */
export function start(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  child.out = '';
  child.stdout.on('data', (d) => { child.out += d; });
  child.ended = new Promise((done) => child.once('exit', done));
  return child;
}

/** Stops a child started by start() and everything it started. */
export const stop = (child) => stopProcesses([child.pid, ...descendants(child.pid)], 3000);

/** Proportional set size of a process and everything below it, in MB. */
export function pssMb(pid) {
  let kb = 0;
  for (const each of [pid, ...descendants(pid)]) {
    try {
      kb += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${each}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
}
