// Browsing a folder as a user does, in the real window: the pictures around the current one made
// ahead and shown from there, a held key settling on the last picture, the thumbnails of the cells
// in view made first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, watch } from 'node:fs';
import { join } from 'node:path';
import { REPO } from './harness.mjs';
import { withApp, withTemporaryHome } from './homes.mjs';
import { thumbnailFileName } from '../../ui/src/thumbs/rules.js';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');
const name = (i) => `IMG_${String(i).padStart(3, '0')}.jpg`;
const manyName = (i) => `IMG_${String(i).padStart(5, '0')}.jpg`;

/** A folder of `count` photos, each `width` + i px wide, so that the panel's size row tells which one is shown. */
function photoFolder(home, count, width = 600) {
  const folder = join(home, 'Pictures', 'walk');
  mkdirSync(folder, { recursive: true });
  const colours = ['seagreen', 'steelblue', 'sienna', 'slateblue'];
  for (let i = 0; i < count; i++) {
    execFileSync('convert', ['-size', `${width + i}x400`, `plasma:${colours[i % colours.length]}`, '-quality', '85', join(folder, name(i))]);
  }
  return folder;
}

/** The displayed picture once it is drawn: its address and the size the panel gives it; else null. */
const shown = (app) => app.exec(`const img = document.querySelector('.main-image');
  if (!img || !img.complete || !img.naturalWidth) return null;
  return { src: img.src, size: document.querySelector('.info-panel [data-row="dimensions"] .info-value')?.textContent,
    counter: document.querySelector('.image-counter')?.textContent.trim() };`);

const logged = (app, line) => app.debugLogSince().some((entry) => entry.includes(line));

test('the pictures around the current one are made once it has settled and shown from there, back as well', async () => {
  await withTemporaryHome('varlo-e2e-', async (home) => {
    const folder = photoFolder(home, 4);
    await withApp(home, { args: [join(folder, name(0))] }, async (app) => {
      await app.keys('i'); // the panel tells which picture is shown
      await app.waitFor(async () => (await shown(app))?.size === '600 × 400 px', 'the first picture', 10000);
      // Going forward from the first: the next two.
      await app.waitFor(() => logged(app, `Picture made ahead: ${name(1)}`) && logged(app, `Picture made ahead: ${name(2)}`),
        'the pictures ahead', 10000);
      await app.pressKey('ArrowRight');
      await app.waitFor(async () => (await shown(app))?.size === '601 × 400 px', 'the second picture');
      assert.ok(logged(app, `Picture shown from those made ahead: ${name(1)}`), app.debugLogSince().join('\n'));
      await app.screenshot(join(ARTIFACTS, 'browsing-made-ahead.png'));
      await app.waitFor(() => logged(app, `Picture made ahead: ${name(3)}`), 'the next one ahead', 10000);
      await app.pressKey('ArrowRight');
      await app.waitFor(async () => (await shown(app))?.size === '602 × 400 px', 'the third picture');
      // Around the third: the one just left is among the pictures kept lately, made without a decode.
      await app.waitFor(() => logged(app, `Picture made ahead: ${name(1)} (kept)`), 'the one behind, kept', 10000);
      await app.pressKey('ArrowLeft');
      await app.waitFor(async () => (await shown(app))?.size === '601 × 400 px', 'the second picture again');
      assert.equal(app.debugLogSince().filter((line) => line.includes(`Picture shown from those made ahead: ${name(1)}`)).length, 2);
      assert.equal((await shown(app)).counter, '2 / 4');
    });
  });
});

test('a held key settles on the picture of its last press, one image a press, its cell in view', async () => {
  await withTemporaryHome('varlo-e2e-', async (home) => {
    // The presses end amid the folder, so that a lost or doubled press shows in the counter.
    const count = 60;
    const presses = 40;
    const folder = photoFolder(home, count);
    await withApp(home, { args: [join(folder, name(0))] }, async (app) => {
      await app.keys('i');
      await app.waitFor(async () => (await shown(app))?.size === '600 × 400 px', 'the first picture', 10000);
      execFileSync('xdotool', ['windowactivate', '--sync', app.window()]);
      // A held key's repeat: presses 20 ms apart, through XTEST as the X server sends them.
      execFileSync('xdotool', ['key', '--delay', '0', '--repeat', String(presses), '--repeat-delay', '20', 'Right']);
      await app.waitFor(async () => (await shown(app))?.size === `${600 + presses} × 400 px`, 'the last picture', 20000);
      assert.equal((await shown(app)).counter, `${presses + 1} / ${count}`);
      // The strip has followed the key: the highlighted cell is the last press's, within the strip.
      const cell = () => app.exec(`const strip = document.querySelector('.thumbnails-scroll').getBoundingClientRect();
        const active = document.querySelectorAll('.thumbnail.active');
        const box = active[0]?.getBoundingClientRect();
        return { active: active.length, name: active[0]?.querySelector('img')?.alt,
          inside: !!box && box.left >= strip.left && box.right <= strip.right };`);
      await app.waitFor(async () => {
        const { name: cellName, inside } = await cell();
        return inside && cellName === name(presses);
      }, 'the current cell, with its thumbnail, within the strip', 10000);
      await app.screenshot(join(ARTIFACTS, 'browsing-held-key.png'));
      assert.equal((await cell()).active, 1);
    });
  });
});

test('in a folder of 10,000 images the thumbnails of the cells in view are made first, outward from the current image', async () => {
  await withTemporaryHome('varlo-e2e-', async (home) => {
    const count = 10000;
    const opened = 6000;
    // Four photos, each behind 2,500 names of its own: a thumbnail is made for each name.
    const photos = photoFolder(home, 4, 300);
    const folder = join(home, 'Pictures', 'many');
    mkdirSync(folder);
    for (let i = 0; i < count; i++) linkSync(join(photos, name(i % 4)), join(folder, manyName(i)));
    // The thumbnails are written into the cache folder one by one: their order is the run's.
    const cache = join(home, '.cache', 'com.varlo.viewer', 'heic-cache');
    mkdirSync(cache, { recursive: true });
    const byFile = new Map(Array.from({ length: count }, (_, i) => [thumbnailFileName(join(folder, manyName(i))), i]));
    const written = [];
    const watcher = watch(cache, (_, file) => {
      const index = byFile.get(file);
      if (index !== undefined && !written.includes(index)) written.push(index);
    });
    try {
      await withApp(home, { args: [join(folder, manyName(opened))] }, async (app) => {
        const view = await app.waitFor(() => app.exec(`const strip = document.querySelector('.thumbnails-scroll');
          if (!strip) return null;
          const cells = [...strip.querySelectorAll('.thumbnail')].filter((cell) => {
            const box = cell.getBoundingClientRect(), edges = strip.getBoundingClientRect();
            return box.right > edges.left && box.left < edges.right;
          });
          if (!cells.length || !cells.every((cell) => cell.querySelector('img'))) return null;
          return { cells: cells.map((cell) => cell.querySelector('img').alt), inFlight: Math.max(2, navigator.hardwareConcurrency || 4) };`),
        'every cell in view with its thumbnail', 30000);
        await app.screenshot(join(ARTIFACTS, 'browsing-thumbnails-in-view.png'));
        const inView = view.cells.map((alt) => byFile.get(thumbnailFileName(join(folder, alt))));
        assert.ok(inView.includes(opened), `the current cell is in view: ${inView}`);
        // The cells in view start first; those started once all of them had, can end before a few of them.
        const surely = inView.length - view.inFlight + 1;
        assert.ok(surely > 0, `${inView.length} cells in view for ${view.inFlight} in the making`);
        await app.waitFor(() => written.length >= surely, 'the first thumbnails written');
        for (const index of written.slice(0, surely)) assert.ok(inView.includes(index), `${written.slice(0, inView.length)} against ${inView}`);
      });
    } finally {
      watcher.close();
    }
  });
});
