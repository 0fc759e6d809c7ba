// Rotation from the toolbar in the real window: an ordinary file turned on disk, and a HEIC image
// whose rotated JPEG is written beside it and takes its place in the thumbnail bar and the mosaic.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO } from './harness.mjs';
import { withApp, withTemporaryHome } from './homes.mjs';

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8' }).trim();
const sizeOf = (file) => `${run('vipsheader', ['-f', 'width', file])}x${run('vipsheader', ['-f', 'height', file])}`;

const SHOWN = `
  const img = document.querySelector('.main-image');
  const name = document.querySelector('.info-panel [data-row="file"] .info-value');
  return { width: img && img.complete ? img.naturalWidth : 0, height: img && img.complete ? img.naturalHeight : 0,
           name: name ? name.textContent : null };`;

test('rotate right turns a 400×300 PNG on disk and the shown picture follows', async () => {
  await withTemporaryHome('varlo-rotate-', async (home) => {
    const folder = join(home, 'Pictures');
    mkdirSync(folder, { recursive: true });
    const file = join(folder, 'wide.png');
    run('convert', ['-size', '400x300', 'gradient:red-blue', file]);
    await withApp(home, { args: [file] }, async (app) => {
      await app.waitFor(async () => (await app.exec(SHOWN)).width === 400, 'the picture', 10000);
      await app.click('.toolbar-btn[title="Rotate right (R)"]');
      await app.waitFor(() => sizeOf(file) === '300x400', 'the file turned on disk', 15000);
      await app.waitFor(async () => {
        const shown = await app.exec(SHOWN);
        return shown.width === 300 && shown.height === 400;
      }, 'the shown picture to follow', 10000);
    });
  });
});

/** ~/Pictures/IMG_0001.HEIC, a 96 × 64 picture drawn by ImageMagick's `drawing` ("xc:orange", ...). */
function heicIn(home, drawing) {
  const folder = join(home, 'Pictures');
  mkdirSync(folder, { recursive: true });
  const png = join(home, 'source.png');
  run('convert', ['-size', '96x64', drawing, `PNG24:${png}`]);
  const heic = join(folder, 'IMG_0001.HEIC');
  run('heif-enc', ['-q', '90', '-o', heic, png]);
  return { folder, heic };
}

test('rotating a HEIC image writes its JPEG beside it and the entry names the JPEG', async () => {
  await withTemporaryHome('varlo-rotate-heic-', async (home) => {
    const { folder, heic } = heicIn(home, 'xc:orange');
    const original = readFileSync(heic);
    await withApp(home, { args: [heic] }, async (app) => {
      await app.pressKey('i');
      await app.waitFor(async () => (await app.exec(SHOWN)).width === 96, 'the converted picture', 20000);
      await app.click('.toolbar-btn[title="Rotate left (L)"]');
      const jpeg = join(folder, 'IMG_0001.jpg');
      await app.waitFor(() => existsSync(jpeg), 'the rotated JPEG beside the HEIC', 15000);
      await app.waitFor(async () => {
        const shown = await app.exec(SHOWN);
        return shown.name === 'IMG_0001.jpg' && shown.width === 64 && shown.height === 96;
      }, 'the entry to name the JPEG and show it turned', 10000);
      assert.equal(sizeOf(jpeg), '64x96');
      assert.deepEqual(readFileSync(heic), original, 'the HEIC file is untouched');
    });
  });
});

/** The cells of the bar and of the mosaic that are drawn: name, and whether their picture stands upright (taller than wide). */
const READ_CELLS = `
  const cell = (element, img) => ({
    name: img ? img.alt : null,
    tall: Boolean(img && img.complete && img.naturalHeight > img.naturalWidth),
    loaded: Boolean(img && img.complete && img.naturalWidth > 0),
  });
  return {
    bar: [...document.querySelectorAll('.thumbnails-scroll .thumbnail')].map((e) => cell(e, e.querySelector('img'))),
    mosaic: [...document.querySelectorAll('.mosaic-item')].map((e) => ({
      ...cell(e, e.querySelector('img')), label: e.querySelector('.mosaic-name').textContent })),
  };`;

test('rotating a HEIC image among others redraws its cells in the bar and the mosaic', async () => {
  await withTemporaryHome('varlo-rotate-cells-', async (home) => {
    const { folder, heic } = heicIn(home, 'gradient:orange-purple');
    for (const [name, colour] of [['IMG_0000.jpg', 'teal'], ['IMG_0002.jpg', 'navy'], ['IMG_0003.jpg', 'olive']]) {
      run('convert', ['-size', '90x60', `xc:${colour}`, join(folder, name)]);
    }
    const artifacts = join(REPO, 'tests', 'e2e', 'artifacts');
    mkdirSync(artifacts, { recursive: true });
    await withApp(home, { args: [heic] }, async (app) => {
      const names = ['IMG_0000.jpg', 'IMG_0001.HEIC', 'IMG_0002.jpg', 'IMG_0003.jpg'];
      await app.waitFor(async () => {
        const { bar } = await app.exec(READ_CELLS);
        return bar.length === 4 && bar.every((cell) => cell.loaded) && bar.map((cell) => cell.name).join() === names.join();
      }, 'the bar with the four thumbnails', 30000);
      await app.pressKey('l');
      const turned = await app.waitFor(async () => {
        const { bar } = await app.exec(READ_CELLS);
        return bar[1]?.name === 'IMG_0001.jpg' && bar[1].loaded && bar[1].tall ? bar : null;
      }, 'the bar\'s cell to name the JPEG and show it turned', 15000);
      assert.deepEqual(turned.map((cell) => cell.name), ['IMG_0000.jpg', 'IMG_0001.jpg', 'IMG_0002.jpg', 'IMG_0003.jpg']);
      assert.equal(await app.exec('return document.querySelector(".thumbnail.active img").alt'), 'IMG_0001.jpg');
      await app.pointer.moveTo(640, 300);
      await app.screenshot(join(artifacts, 'rotation-heic-bar.png'));

      await app.pressKey('g');
      const mosaic = await app.waitFor(async () => {
        const cells = (await app.exec(READ_CELLS)).mosaic;
        return cells.length === 4 && cells.every((cell) => cell.loaded) ? cells : null;
      }, 'the mosaic', 10000);
      assert.deepEqual(mosaic.map((cell) => cell.label), ['IMG_0000.jpg', 'IMG_0001.jpg', 'IMG_0002.jpg', 'IMG_0003.jpg']);
      assert.equal(mosaic[1].tall, true, 'the mosaic shows the turned picture');
      await app.screenshot(join(artifacts, 'rotation-heic-mosaic.png'));
    });
  });
});
