// Thumbnails in the real window: a folder's thumbnails fill the bar and the cache, a second launch
// reads them from the cache, a thumbnail or a mosaic cell shows its image, a cell that is half out
// of view is centred when it becomes the current one, and the mosaic opens centred on the current
// image from its first opening on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { withApp, withTemporaryHome } from './homes.mjs';
import { THUMBNAIL_CACHE_VERSION, thumbnailFileName, thumbnailSizeFor } from '../../ui/src/thumbs/rules.js';

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), 'artifacts');

const COLOURS = ['red', 'orange', 'gold', 'lime', 'green', 'teal', 'cyan', 'blue', 'navy', 'purple'];

/** `count` JPEGs named img-00.jpg ..., each (400 + 20 i) x 300 px, so that its width tells it apart. */
function makeFolder(parent, count, widthOf = (i) => 400 + 20 * i, height = 300) {
  const folder = join(parent, 'Photos');
  mkdirSync(folder, { recursive: true });
  const files = [];
  for (let i = 0; i < count; i += 1) {
    const file = join(folder, `img-${String(i).padStart(2, '0')}.jpg`);
    const colours = `${COLOURS[i % COLOURS.length]}-${COLOURS[(i + 3) % COLOURS.length]}`;
    execFileSync('convert', ['-size', `${widthOf(i)}x${height}`, `gradient:${colours}`, '-quality', '85', file]);
    files.push({ file, width: widthOf(i), height });
  }
  return files;
}

const cacheFolderOf = (home) => join(home, '.cache', 'com.varlo.viewer', 'heic-cache');
const cachedThumbnails = (home) => readdirSync(cacheFolderOf(home)).filter((name) => name.startsWith(`thumb_${THUMBNAIL_CACHE_VERSION}_`)).sort();

const withHome = (body) => withTemporaryHome('varlo-thumbs-', body);

const READ_PICTURE_WIDTH = `
  const img = document.querySelector('.main-image');
  return img && img.complete ? img.naturalWidth : null;`;

/** The drawn cells of the bar: index order, whether each shows a loaded thumbnail, its alt text. */
const READ_BAR = `
  return [...document.querySelectorAll('.thumbnails-scroll .thumbnail')].map((cell) => {
    const img = cell.querySelector('img');
    return { alt: img ? img.alt : null, loaded: Boolean(img && img.complete && img.naturalWidth > 0),
             active: cell.classList.contains('active') };
  });`;

/** The average colour [r, g, b] of the thumbnail shown for `alt`, read back from its picture. */
const READ_THUMBNAIL_COLOUR = `
  const img = [...document.querySelectorAll('.thumbnail img')].find((image) => image.alt === arguments[0]);
  if (!img || !img.complete || !img.naturalWidth) return null;
  const canvas = document.createElement('canvas');
  canvas.width = 8; canvas.height = 8;
  const context = canvas.getContext('2d');
  context.drawImage(img, 0, 0, 8, 8);
  const data = context.getImageData(0, 0, 8, 8).data;
  const sum = [0, 0, 0];
  for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c += 1) sum[c] += data[i + c];
  return sum.map((value) => Math.round(value / 64));`;

async function barFilled(app) {
  return app.waitFor(async () => {
    const cells = await app.exec(READ_BAR);
    return cells.length > 0 && cells.every((cell) => cell.loaded) ? cells : null;
  }, 'the bar filled with thumbnails', 30000);
}

test('a folder of 20 pictures fills the bar and the cache; a second launch reads the cache', () => withHome(async (home) => {
  const files = makeFolder(home, 20);
  await withApp(home, { args: [files[0].file] }, async (app) => {
    assert.equal(await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the first picture', 10000), 400);
    const cells = await barFilled(app);
    assert.deepEqual(cells.slice(0, 3).map((cell) => cell.alt), ['img-00.jpg', 'img-01.jpg', 'img-02.jpg']);
    assert.equal(cells[0].active, true);
    await app.waitFor(() => cachedThumbnails(home).length === 20, 'twenty cache files', 30000);
  });
  assert.deepEqual(cachedThumbnails(home), files.map(({ file }) => thumbnailFileName(file)).sort());
  for (const { file, width, height } of [files[0], files[19]]) {
    const cached = join(cacheFolderOf(home), thumbnailFileName(file));
    const size = thumbnailSizeFor(width, height);
    assert.equal(execFileSync('vipsheader', ['-f', 'width', cached]).toString().trim(), String(size.width));
    assert.equal(execFileSync('vipsheader', ['-f', 'height', cached]).toString().trim(), String(size.height));
  }

  // The cached thumbnail of the first picture is replaced by a white one: the next launch shows it,
  // and rewrites none of the cache files.
  const first = join(cacheFolderOf(home), thumbnailFileName(files[0].file));
  execFileSync('convert', ['-size', '300x225', 'xc:white', first]);
  const before = new Map(cachedThumbnails(home).map((name) => [name, statSync(join(cacheFolderOf(home), name))]));
  await withApp(home, { args: [files[0].file] }, async (app) => {
    await barFilled(app);
    const colour = await app.waitFor(() => app.exec(READ_THUMBNAIL_COLOUR, ['img-00.jpg']), 'the first thumbnail');
    assert.ok(colour.every((value) => value > 240), `the cached white thumbnail is shown, not one made anew (${colour})`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
  });
  for (const [name, stat] of before) {
    const now = statSync(join(cacheFolderOf(home), name));
    assert.deepEqual([now.ino, now.mtimeMs], [stat.ino, stat.mtimeMs], `${name} is not written again`);
  }
}));

test('a click on a thumbnail or a mosaic cell shows that picture', () => withHome(async (home) => {
  const files = makeFolder(home, 20);
  await withApp(home, { args: [files[0].file] }, async (app) => {
    await barFilled(app);
    await app.click('.thumbnails-scroll .thumbnail:nth-child(6)');
    assert.equal(await app.waitFor(async () => {
      const width = await app.exec(READ_PICTURE_WIDTH);
      return width === files[5].width ? width : null;
    }, 'the sixth picture', 10000), files[5].width);
    assert.equal((await app.exec(READ_BAR))[5].active, true);
    mkdirSync(ARTIFACTS, { recursive: true });
    await app.screenshot(join(ARTIFACTS, 'thumbnail-bar.png'));

    await app.pressKey('g');
    await app.waitFor(() => app.exec('return document.querySelectorAll(".mosaic-view .mosaic-item").length === 20'), 'the mosaic');
    assert.deepEqual(await app.exec(`return [...document.querySelectorAll('.mosaic-item')].slice(0, 2).map((cell) => cell.querySelector('.mosaic-name').textContent)`), ['img-00.jpg', 'img-01.jpg']);
    assert.equal(await app.exec('return document.querySelector(".mosaic-item.active .mosaic-name").textContent'), 'img-05.jpg');
    await app.screenshot(join(ARTIFACTS, 'mosaic.png'));
    await app.click('.mosaic-item:nth-child(13)');
    await app.waitFor(() => app.exec('return document.querySelector(".mosaic-view") === null'), 'the mosaic closed');
    assert.equal(await app.waitFor(async () => {
      const width = await app.exec(READ_PICTURE_WIDTH);
      return width === files[12].width ? width : null;
    }, 'the thirteenth picture', 10000), files[12].width);
  });
}));

/** Waits until the box of `css` stops moving (smooth scrolling has ended) and returns it with its view's. */
async function settledBoxes(app, css, viewCss) {
  let last = '';
  return app.waitFor(async () => {
    const boxes = await app.exec(`
      const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
      return { cell: box(document.querySelector(arguments[0])), view: box(document.querySelector(arguments[1])) };`, [css, viewCss]);
    const now = JSON.stringify(boxes);
    const settled = now === last;
    last = now;
    return settled ? boxes : null;
  }, `${css} at rest`, 5000);
}

const middle = (a, b) => (a + b) / 2;

test('a cell that is half out of view is centred when it becomes the current one', () => withHome(async (home) => {
  const files = makeFolder(home, 70, () => 120, 90);
  await withApp(home, { args: [files[0].file] }, async (app) => {
    await barFilled(app);
    // The bar: the first thumbnail that the strip's right edge cuts, reached from the one before it.
    const cut = await app.exec(`
      const strip = document.querySelector('.thumbnails-scroll').getBoundingClientRect();
      return [...document.querySelectorAll('.thumbnails-scroll .thumbnail')]
        .findIndex((cell) => { const box = cell.getBoundingClientRect(); return box.left < strip.right && box.right > strip.right; });`);
    assert.ok(cut > 0);
    await app.click(`.thumbnails-scroll .thumbnail:nth-child(${cut})`);
    const still = await settledBoxes(app, '.thumbnail.active', '.thumbnails-scroll');
    assert.ok(still.cell.right <= still.view.right, 'the cell before it stays where it is');
    await app.pressKey('ArrowRight');
    await app.waitFor(async () => (await app.exec(READ_BAR)).findIndex((cell) => cell.active) === cut, 'the next one current');
    const bar = await settledBoxes(app, '.thumbnail.active', '.thumbnails-scroll');
    assert.ok(Math.abs(middle(bar.cell.left, bar.cell.right) - middle(bar.view.left, bar.view.right)) <= 2, JSON.stringify(bar));

    // The mosaic: arrows move the current cell; the first one the view's bottom edge cuts is centred.
    await app.pressKey('g');
    await app.waitFor(() => app.exec('return document.querySelector(".mosaic-item.active") !== null'), 'the mosaic');
    await settledBoxes(app, '.mosaic-item.active', '.mosaic-view'); // opened centred on the current cell
    const columns = await app.exec(`
      const cells = [...document.querySelectorAll('.mosaic-item')];
      return cells.filter((cell) => cell.getBoundingClientRect().top === cells[0].getBoundingClientRect().top).length;`);
    const cutRow = await app.exec(`
      const view = document.querySelector('.mosaic-view').getBoundingClientRect();
      const cells = [...document.querySelectorAll('.mosaic-item')];
      return Math.floor(cells.findIndex((cell) => cell.getBoundingClientRect().bottom > view.bottom) / arguments[0]);`, [columns]);
    assert.ok(cutRow > 0, 'the mosaic is taller than its view');
    const target = cutRow * columns;
    for (let index = cut; index < target - 1; index += 1) await app.pressKey('ArrowRight');
    const before = await settledBoxes(app, '.mosaic-item.active', '.mosaic-view');
    assert.ok(before.cell.bottom <= before.view.bottom, 'a visible current cell does not scroll the mosaic');
    await app.pressKey('ArrowRight');
    await app.waitFor(() => app.exec(`return document.querySelector('.mosaic-item.active .mosaic-name').textContent === arguments[0]`,
      [`img-${String(target).padStart(2, '0')}.jpg`]), 'the cut cell current');
    const mosaic = await settledBoxes(app, '.mosaic-item.active', '.mosaic-view');
    assert.ok(Math.abs(middle(mosaic.cell.top, mosaic.cell.bottom) - middle(mosaic.view.top, mosaic.view.bottom)) <= 2, JSON.stringify(mosaic));
  });
}));

test('the mosaic\'s first opening brings the current image to the middle of its view', () => withHome(async (home) => {
  // 200 pictures, the 150th shown: the mosaic has not been loaded yet when "g" opens it.
  const folder = join(home, 'Photos');
  mkdirSync(folder, { recursive: true });
  const first = join(folder, 'img-000.jpg');
  execFileSync('convert', ['-size', '64x48', 'gradient:teal-navy', first]);
  for (let i = 1; i < 200; i += 1) copyFileSync(first, join(folder, `img-${String(i).padStart(3, '0')}.jpg`));
  await withApp(home, { args: [join(folder, 'img-149.jpg')] }, async (app) => {
    await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the picture', 10000);
    await app.pressKey('g');
    await app.waitFor(() => app.exec(`return document.querySelector('.mosaic-item.active .mosaic-name')?.textContent === 'img-149.jpg'`),
      'the mosaic with the current cell', 10000);
    const opened = await settledBoxes(app, '.mosaic-item.active', '.mosaic-view');
    mkdirSync(ARTIFACTS, { recursive: true });
    await app.screenshot(join(ARTIFACTS, 'mosaic-first-opening.png'));
    assert.ok(Math.abs(middle(opened.cell.top, opened.cell.bottom) - middle(opened.view.top, opened.view.bottom)) <= 2, JSON.stringify(opened));
  });
}));
