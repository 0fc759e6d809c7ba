// The test suites' one time scale: how many times longer than on the machine their waits were
// written for things take here. Every wait of the tests for something to happen is its written
// time multiplied by this scale, so a loaded or slow machine waits longer instead of failing.
//
// VARLO_TEST_TIME_SCALE sets it (make test measures it once and passes it to every suite);
// otherwise it is measured: a fixed piece of work timed on one core (slower when the machine is
// loaded or slower), times a share for the cores this process may run on (the program's processes
// share them; from four on, more add nothing). Never below 1, never above 20.
// Run as a script, it prints the scale.
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';

const WORK = 30_000_000; // about 50 ms on the machine the waits were written for
const WORK_MS = 50;
const WRITTEN_FOR_CORES = 4; // from this many cores on, the cores add nothing
const LIMITS = [1, 20];

function work(rounds) {
  let x = 0x12345678;
  let sum = 0;
  for (let i = 0; i < rounds; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    sum = (sum + (x & 0xff)) | 0;
  }
  return sum;
}

/** The scale measured now: the median of three timings of the work, and the cores' share. */
export function measureTimeScale() {
  work(WORK / 10); // compiled before it is timed
  const timings = [0, 1, 2].map(() => {
    const start = performance.now();
    work(WORK);
    return performance.now() - start;
  }).sort((a, b) => a - b);
  const cores = Math.max(1, WRITTEN_FOR_CORES / availableParallelism());
  return (timings[1] / WORK_MS) * cores;
}

const clamp = (value) => Math.min(LIMITS[1], Math.max(LIMITS[0], value));

/** The scale: VARLO_TEST_TIME_SCALE when it is a number, else measured. */
export function timeScale() {
  const given = Number.parseFloat(process.env.VARLO_TEST_TIME_SCALE ?? '');
  return Math.round(clamp(Number.isFinite(given) ? given : measureTimeScale()) * 10) / 10;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.log(String(timeScale()));
