// Measures start-up for bench/startup (which builds the bare web view and provides the display).
// Time: from exec until the program writes that its page has drawn its first frame (the viewer's
// empty screen with --bench-startup, the bare web view's tiny page with --quit-on-show).
// Memory: RSS and PSS of the program and all its processes, once its page has reported that its
// start is done (the viewer's: that it shows no picture; the bare web view's: its first frame).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import {
  benchEnvironment, loadAverage, median, memoryOf, sleep, startProgram, stopProgram, treeOf, until,
} from './measure.mjs';

const { values: options } = parseArgs({
  options: {
    bare: { type: 'string' },
    before: { type: 'string' },
    runs: { type: 'string', default: '5' },
  },
});
const RUNS = Number(options.runs);
const TIME_GOAL = 1.1;

const home = mkdtempSync(join(tmpdir(), 'varlo-bench-'));
const env = benchEnvironment(home);

// `timed`: the switches of a timed start; `reporting`: those of a start whose memory is taken once
// the line `reported` has been printed.
const subjects = [
  { name: 'bare WebKitGTK 4.1 window', binary: options.bare, timed: ['--quit-on-show'], loaded: /^\[bare\] Page shown/m,
    reporting: ['--report-on-show'], reported: /^\[bare\] Page shown/m },
  { name: 'Varlo Viewer', binary: process.env.VARLO_BINARY, timed: ['--bench-startup'], loaded: /^\[Varlo\] Page shown/m,
    reporting: ['--bench-steps'], reported: /^\[Varlo\] Step page-report no-picture at/m },
];
// With --before, an earlier build of the viewer measured in the same run, for a change's effect.
if (options.before) subjects.push({ ...subjects[1], name: 'Varlo Viewer, before', binary: options.before });

const start = (binary, args) => startProgram(binary, args, env);
const stop = stopProgram;

// The steps a program printed ("[…] Step <name> at <ms>", monotonic clock) as ms after its exec.
function stepsOf(out, beganMs) {
  const steps = new Map();
  for (const [, name, at] of out.matchAll(/^\[\w+\] Step (.+) at ([\d.]+)$/gm)) {
    if (!steps.has(name)) steps.set(name, Number(at) - beganMs);
  }
  return steps;
}

async function timeStartup(subject) {
  const began = process.hrtime.bigint();
  const child = start(subject.binary, subject.timed);
  let loadedAt;
  child.stdout.on('data', () => { if (!loadedAt && subject.loaded.test(child.out)) loadedAt = process.hrtime.bigint(); });
  await until(`${subject.name} to load its page`, () => loadedAt, 30000).finally(() => Promise.race([child.ended, sleep(5000)]).then(() => stop(child)));
  return { ms: Number(loadedAt - began) / 1e6, steps: stepsOf(child.out, Number(began) / 1e6) };
}

// Each step's median time after exec, one column a subject, in the order of the viewer's steps,
// with the viewer's lead over the bare window where both have the step.
function printSteps(names, runs) {
  const medians = runs.map((subjectRuns) => {
    const byStep = new Map();
    for (const steps of subjectRuns) {
      for (const [name, at] of steps) byStep.set(name, [...(byStep.get(name) ?? []), at]);
    }
    return new Map([...byStep].map(([name, ats]) => [name, median(ats)]));
  });
  const order = [...new Set(medians.slice(1).flatMap((m) => [...m.keys()]).concat([...medians[0].keys()]))];
  order.sort((a, b) => (medians[1].get(a) ?? medians[0].get(a)) - (medians[1].get(b) ?? medians[0].get(b)));
  const cell = (value) => (value === undefined ? '' : value.toFixed(0)).padStart(8);
  console.log(`Steps, ms after exec (median):${names.map((n) => n.slice(0, 18).padStart(20)).join('')}   viewer - bare`);
  for (const name of order) {
    const bare = medians[0].get(name);
    const viewer = medians[1].get(name);
    const lead = bare === undefined || viewer === undefined ? '' : (viewer - bare).toFixed(0).padStart(8);
    console.log(`  ${pad(name.slice(0, 30), 30)}${medians.map((m) => cell(m.get(name)).padStart(20)).join('')}   ${lead}`);
  }
}

async function measureMemory(subject) {
  const child = start(subject.binary, subject.reporting);
  try {
    await until(`${subject.name}'s page to report`, () => subject.reported.test(child.out), 30000);
    return memoryOf(treeOf(child.pid));
  } finally {
    await stop(child);
  }
}

const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
const pad = (text, width) => String(text).padEnd(width);

try {
  // One untimed session each, as a user's last one, so that both find their caches and data
  // folders in place (the viewer's page keeps what its next start draws first).
  for (const subject of subjects) await measureMemory(subject);
  const times = subjects.map(() => []);
  const steps = subjects.map(() => []);
  const memory = subjects.map(() => []);
  for (let run = 0; run < RUNS; run++) {
    for (const [i, subject] of subjects.entries()) {
      const timed = await timeStartup(subject);
      times[i].push(timed.ms);
      steps[i].push(timed.steps);
    }
  }
  for (let run = 0; run < Math.max(1, Math.ceil(RUNS / 2)); run++) {
    for (const [i, subject] of subjects.entries()) memory[i].push(await measureMemory(subject));
  }

  console.log(`Start-up, exec to the page's first frame on screen (median of ${RUNS} runs, fastest to slowest):`);
  for (const [i, subject] of subjects.entries()) {
    const t = times[i];
    console.log(`  ${pad(subject.name, 28)} ${median(t).toFixed(0).padStart(6)} ms  (${Math.min(...t).toFixed(0)}-${Math.max(...t).toFixed(0)})`);
  }
  const timeRatio = median(times[1]) / median(times[0]);
  console.log(`  ${pad('ratio', 28)} ${timeRatio.toFixed(2).padStart(6)} x  (goal at most ${TIME_GOAL.toFixed(2)} x)`);
  if (options.before) console.log(`  ${pad('ratio, before', 28)} ${(median(times[2]) / median(times[0])).toFixed(2).padStart(6)} x`);

  printSteps(subjects.map((subject) => subject.name), steps);

  console.log(`Memory of the program and its WebKit processes once the page has reported (median of ${memory[0].length} runs):`);
  const pss = memory.map((m) => median(m.map((x) => x.pss)));
  const rss = memory.map((m) => median(m.map((x) => x.rss)));
  for (const [i, subject] of subjects.entries()) {
    console.log(`  ${pad(subject.name, 28)} PSS ${mb(pss[i]).padStart(7)}   RSS ${mb(rss[i]).padStart(7)}`);
  }
  const pssRatio = pss[1] / pss[0];
  console.log(`  ${pad('ratio', 28)} PSS ${pssRatio.toFixed(2).padStart(5)} x   RSS ${(rss[1] / rss[0]).toFixed(2).padStart(5)} x  (goal at most 1.20 x)`);
  const verdict = timeRatio <= TIME_GOAL && pssRatio <= 1.2 ? 'within the goal' : 'over the goal';
  console.log(`Start-up ${verdict} (${loadAverage()}).`);
} finally {
  rmSync(home, { recursive: true, force: true });
}
