// The copy of the first screen: a start without a file draws the empty screen from the copy that
// the last start wrote, before the page's own script has loaded; the page then takes its place with
// nothing changing on the screen. No copy is drawn in another language, nor when a file is opened;
// whatever the copy holds, the page starts, and writes its own copy in its place.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO, launch, scaled } from './harness.mjs';

const work = mkdtempSync(join(tmpdir(), 'varlo-first-screen-'));
const frameWatch = join(work, 'frame-watch');

before(() => {
  execFileSync('sh', ['-c', `gcc -O2 -o ${frameWatch} ${REPO}/tests/e2e/frame-watch.c $(pkg-config --cflags --libs x11)`]);
});

const copyFile = (home) => join(home, '.cache', 'com.varlo.viewer', 'first-screen.html');
const copySize = (home) => {
  try {
    return statSync(copyFile(home)).size;
  } catch {
    return 0;
  }
};
const copyWasShown = (app) => app.exec('return document.documentElement.hasAttribute("data-first-screen-copy")');

/** A start that leaves the copy of its first screen behind. */
async function startOnce(home, options = {}) {
  const app = await launch({ home, ...options });
  try {
    await app.waitFor(() => copySize(home) > 0, 'the copy of the first screen', 10000);
    return { shown: await copyWasShown(app), copy: readFileSync(copyFile(home), 'utf8') };
  } finally {
    await app.close();
  }
}

/** Records the screen's frames for `ms`; resolves once the first is recorded, to { frames }, their promise. */
async function recordFrames(ms) {
  const file = join(work, 'frames');
  const watcher = spawn(frameWatch, [String(scaled(ms)), file], { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((done) => watcher.once('exit', done));
  await new Promise((ready) => watcher.stdout.once('data', ready));
  return { frames: ended.then((code) => {
    assert.equal(code, 0, 'frame-watch failed');
    const data = readFileSync(file);
    const header = data.indexOf(10);
    const [width, height, count] = data.subarray(0, header).toString().split(' ').map(Number);
    const size = width * height * 3;
    const frames = [];
    for (let i = 0, at = header + 1; i < count; i++, at += 8 + size) {
      frames.push({ ms: data.readDoubleLE(at), rgb: data.subarray(at + 8, at + 8 + size) });
    }
    return frames;
  }) };
}

// The mean difference (0-255 a channel) of two frames, and the share of their pixels that differ.
function difference(a, b) {
  let total = 0;
  let differing = 0;
  for (let i = 0; i < a.length; i += 3) {
    const d = Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    total += d;
    if (d > 30) differing++;
  }
  return { mean: total / a.length, share: differing / (a.length / 3) };
}

test('a later start draws the copy of the empty screen first, and the page takes over with nothing changing on the screen', async (t) => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  try {
    execFileSync('xdotool', ['mousemove', '640', '60']); // over no button: nothing changes under the pointer
    const first = await startOnce(home, { keepHome: true });
    assert.equal(first.shown, false, 'the first start has no copy to draw');
    assert.match(first.copy, /^<div data-entry="varlo:\/\/localhost\/assets\/index-[\w-]+\.js" data-version="1\.10\.0" data-language="[^"]+">/);
    assert.match(first.copy, /Open an image/);

    const recorded = await recordFrames(6000);
    const began = Number(process.hrtime.bigint()) / 1e6;
    const app = await launch({ home, keepHome: true });
    let frames;
    try {
      assert.equal(await copyWasShown(app), true, 'the copy was not the first frame');
      await app.waitFor(() => app.exec('return !document.getElementById("first-screen") && !!document.querySelector(".empty-state")'),
        'the page to take the copy\'s place');
      await app.screenshot(join(REPO, 'tests', 'e2e', 'artifacts', 'first-screen-page.png'));
      frames = await recorded.frames;
    } finally {
      await app.close();
    }
    // The screen before the window and the screen the page settles on.
    const settled = frames.at(-1).rgb;
    const shown = frames.findIndex((frame) => difference(frame.rgb, settled).share < 0.01);
    assert.ok(shown > 0, 'the empty screen never appeared');
    t.diagnostic(`the empty screen on the screen ${(frames[shown].ms - began).toFixed(0)} ms after the launch, ${frames.length} frames`);
    // From the first frame on which it appears, the screen is the page's screen: the copy was it.
    for (const frame of frames.slice(shown)) {
      const { mean, share } = difference(frame.rgb, settled);
      assert.ok(share < 0.002 && mean < 0.5,
        `${(frame.ms - began).toFixed(0)} ms after the launch the screen differs from the page's: ${(share * 100).toFixed(2)} % of its pixels`);
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('no copy is drawn in another language than its own, nor when the program opens a file', async () => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  try {
    await startOnce(home, { keepHome: true, locale: 'en' });
    const french = await launch({ home, keepHome: true, locale: 'fr' });
    try {
      assert.equal(await copyWasShown(french), false, 'an English copy was drawn for a French start');
      await french.waitFor(() => french.exec('return document.querySelector(".empty-state .btn-primary")?.textContent.trim() === "Ouvrir une image"'),
        'the French empty screen');
      // The French start leaves a French copy; with a file, the page shows no copy even so.
      await french.waitFor(() => readFileSync(copyFile(home), 'utf8').includes('Ouvrir une image'), 'the French copy', 10000);
    } finally {
      await french.close();
    }
    const withFile = await launch({ home, keepHome: true, locale: 'fr', args: [join(home, 'missing.jpg')] });
    try {
      assert.equal(await copyWasShown(withFile), false, 'a copy was drawn for a start with a file');
      assert.equal(await withFile.exec('return !!document.getElementById("first-screen-copy")'), false);
    } finally {
      await withFile.close();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('whatever the copy holds, a start without a file shows the page and writes its own copy in its place', async () => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  try {
    const { copy } = await startOnce(home, { keepHome: true });
    // Each of these, written into the start page as markup, would swallow its scripts.
    for (const hostile of ['<template>', '<!--', '<plaintext>', '<div title="', '</script><script>window.ran = 1</script>']) {
      writeFileSync(copyFile(home), copy + hostile);
      const app = await launch({ home, keepHome: true });
      try {
        await app.waitFor(() => app.exec('return !!document.querySelector("#app .empty-state .btn-primary")'),
          `the page to start over the copy ending in ${hostile}`, 10000);
        assert.equal(await app.exec('return window.ran ?? null'), null);
        await app.waitFor(() => readFileSync(copyFile(home), 'utf8') === copy, `the page's own copy in place of the one ending in ${hostile}`, 10000);
        if (hostile === '<template>') await app.screenshot(join(REPO, 'tests', 'e2e', 'artifacts', 'first-screen-hostile-copy.png'));
      } finally {
        await app.close();
      }
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
