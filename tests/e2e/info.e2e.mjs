// Keyboard shortcuts and the information panel in the real window: the keys move, zoom, fit, turn
// and go fullscreen; "i" shows the photo's EXIF data; the histogram is drawn from the picture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CAMERA_TAGS, withExif } from '../fixtures/exifJpeg.mjs';
import { withApp as withAppIn } from './homes.mjs';
import { REPO } from './harness.mjs';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');

/**
 * A folder of four pictures: a grey one listed first, a colourful photo with EXIF data, a white
 * PNG, a 300 × 200 JPEG. The tests open a file that is not the first: opening shows the folder's
 * first picture, then the file asked for, so once that one is shown the opening is over and keys
 * pressed from then on are not undone by it.
 */
function makeFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'varlo-info-'));
  execFileSync('convert', ['-size', '200x150', 'xc:gray', join(folder, '0-first.png')]);
  const photo = join(folder, 'a-photo.jpg');
  execFileSync('convert', ['-seed', '7', '-size', '640x480', 'plasma:', '-quality', '90', photo]);
  // Longer than the head its facts are read from, as a camera's photo is: its size comes apart.
  writeFileSync(photo, Buffer.concat([withExif(readFileSync(photo), CAMERA_TAGS), Buffer.alloc(400 * 1024)]));
  execFileSync('convert', ['-size', '400x300', 'xc:white', join(folder, 'b-white.png')]);
  execFileSync('convert', ['-size', '300x200', 'gradient:orange-purple', join(folder, 'c-turn.jpg')]);
  return { folder, photo, white: join(folder, 'b-white.png'), turn: join(folder, 'c-turn.jpg') };
}

function formatSize(bytes) {
  return bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`;
}

/** The displayed picture: its name (from the panel's file row), load state and on-screen size. */
const READ_PICTURE = `
  const img = document.querySelector('.main-image');
  const name = document.querySelector('.info-panel [data-row="file"] .info-value');
  if (!img || !name) return null;
  const box = img.getBoundingClientRect();
  return { name: name.textContent, naturalWidth: img.complete ? img.naturalWidth : 0,
           width: Math.round(box.width), height: Math.round(box.height) };`;

/** Natural widths of the folder's pictures: they tell which one the image element holds. */
const NATURAL_WIDTHS = { '0-first.png': 200, 'a-photo.jpg': 640, 'b-white.png': 400, 'c-turn.jpg': 300 };

async function pictureShown(app, name) {
  return app.waitFor(async () => {
    const picture = await app.exec(READ_PICTURE);
    return picture && picture.name === name && picture.naturalWidth === NATURAL_WIDTHS[name] ? picture : null;
  }, `${name} shown`, 10000);
}

/** Waits for the picture's on-screen width to settle (zoom animates over 0.1 s) and returns it. */
async function settledWidth(app, predicate, what) {
  let last = null;
  return app.waitFor(async () => {
    const { width } = await app.exec(READ_PICTURE);
    const settled = width === last && predicate(width);
    last = width;
    return settled ? width : null;
  }, what, 5000);
}

const withApp = (options, body) => withAppIn(undefined, options, body);

test('arrow keys change the picture, "+" and "-" zoom, "0" with and without Ctrl switch fit mode', async () => {
  const files = makeFolder();
  try {
    await withApp({ args: [files.photo] }, async (app) => {
      await pictureShown(app, 'a-photo.jpg');
      await app.pressKey('ArrowRight');
      await pictureShown(app, 'b-white.png');
      await app.pressKey('ArrowRight');
      await pictureShown(app, 'c-turn.jpg');
      await app.pressKey('ArrowLeft');
      await app.pressKey('ArrowLeft');
      await pictureShown(app, 'a-photo.jpg');

      // Natural size: the 640 px photo fits the window as it is.
      const natural = await settledWidth(app, (w) => w === 640, 'the photo at natural size');
      await app.pressKey('+');
      await settledWidth(app, (w) => w === 800, 'one zoom step in (× 1.25)');
      await app.pressKey('-');
      await app.pressKey('-');
      await settledWidth(app, (w) => w === 512, 'two zoom steps out');

      await app.pressKey('0', ['Control']);
      const fitted = await settledWidth(app, (w) => w > natural * 1.2, 'the photo fitted to the window');
      assert.equal(await app.exec(`return localStorage.getItem('varlo-fitMode')`), 'true');
      await app.pressKey('0');
      await settledWidth(app, (w) => w === natural, 'back to natural size');
      assert.equal(await app.exec(`return localStorage.getItem('varlo-fitMode')`), 'false');
      await app.pressKey('a');
      await settledWidth(app, (w) => w === fitted, '"a" fits again');
    });
  } finally {
    rmSync(files.folder, { recursive: true, force: true });
  }
});

test('"f" toggles the real fullscreen; Escape leaves it', async () => {
  const files = makeFolder();
  try {
    await withApp({ args: [files.photo] }, async (app) => {
      await pictureShown(app, 'a-photo.jpg');
      const fullscreen = async (on) =>
        app.waitFor(async () => (await app.windowState()).fullscreen === on, `fullscreen ${on ? 'on' : 'off'}`, 5000);
      await app.pressKey('f');
      await fullscreen(true);
      await app.pressKey('f');
      await fullscreen(false);
      await app.pressKey('f');
      await fullscreen(true);
      await app.pressKey('Escape');
      await fullscreen(false);
    });
  } finally {
    rmSync(files.folder, { recursive: true, force: true });
  }
});

test('"r" turns the file on disk', async () => {
  const files = makeFolder();
  const field = (name) => execFileSync('vipsheader', ['-f', name, files.turn], { encoding: 'utf8' }).trim();
  const size = () => {
    try {
      return `${field('width')}x${field('height')}`;
    } catch {
      return 'unreadable';
    }
  };
  try {
    assert.equal(size(), '300x200');
    await withApp({ args: [files.turn] }, async (app) => {
      await pictureShown(app, 'c-turn.jpg');
      const before = statSync(files.turn).mtimeMs;
      await app.pressKey('r');
      await app.waitFor(() => size() === '200x300', 'the file turned a quarter clockwise', 10000);
      assert.ok(statSync(files.turn).mtimeMs >= before);
    });
  } finally {
    rmSync(files.folder, { recursive: true, force: true });
  }
});

const READ_PANEL = `
  const panel = document.querySelector('.info-panel');
  if (!panel) return null;
  return {
    visible: panel.classList.contains('visible'),
    opacity: getComputedStyle(panel).opacity,
    rows: [...panel.querySelectorAll('.info-row')].map((row) =>
      [row.querySelector('.info-label').innerText, row.querySelector('.info-value').innerText]),
  };`;

test('"i" shows the panel with the photo\'s real EXIF data, and the choice survives a restart', async () => {
  const files = makeFolder();
  const photoSize = formatSize(statSync(files.photo).size);
  let home;
  try {
    await withApp({ args: [files.photo], keepHome: true }, async (app) => {
      home = app.home;
      await pictureShown(app, 'a-photo.jpg');
      assert.equal((await app.exec(READ_PANEL)).visible, false);
      await app.pressKey('i');
      const panel = await app.waitFor(async () => {
        const read = await app.exec(READ_PANEL);
        return read.visible && read.opacity === '1' ? read : null;
      }, 'the information panel shown', 5000);
      assert.deepEqual(panel.rows, [
        ['FILE', 'a-photo.jpg'],
        ['DIMENSIONS', '640 × 480 px'],
        ['SIZE', photoSize],
        ['DATE', '2023:07:14 15:32:10'],
        ['CAMERA', 'Canon EOS 5D'],
        ['EXPOSURE', '1/125s'],
        ['APERTURE', 'f/2.8'],
        ['ISO', '400'],
        ['FOCAL LENGTH', '50 mm'],
      ]);
      assert.equal(await app.exec(`return localStorage.getItem('varlo-showInfo')`), 'true');
      mkdirSync(ARTIFACTS, { recursive: true });
      await app.screenshot(join(ARTIFACTS, 'info-panel.png'));

      // A picture without metadata has the three rows that are always there.
      await app.pressKey('ArrowRight');
      await pictureShown(app, 'b-white.png');
      const white = await app.waitFor(async () => {
        const read = await app.exec(READ_PANEL);
        return read.rows[1][1] === '400 × 300 px' ? read : null;
      }, 'the white picture\'s rows', 5000);
      assert.deepEqual(white.rows.map(([label]) => label), ['FILE', 'DIMENSIONS', 'SIZE']);
    });
    await withApp({ args: [files.photo], home }, async (app) => {
      await pictureShown(app, 'a-photo.jpg');
      assert.equal((await app.exec(READ_PANEL)).visible, true);
    });
  } finally {
    rmSync(files.folder, { recursive: true, force: true });
    if (home) rmSync(home, { recursive: true, force: true });
  }
});

/** Pixels of the histogram canvas that are not the background, above and on its bottom row. */
const READ_HISTOGRAM = `
  const canvas = document.querySelector('.info-panel canvas.histogram-canvas');
  if (!canvas) return null;
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let coloured = 0;
  let colouredAbove = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] + data[i + 1] + data[i + 2] === 0) continue;
    coloured += 1;
    if (i / 4 < canvas.width * (canvas.height - 2)) colouredAbove += 1;
  }
  return { width: canvas.width, height: canvas.height, coloured, colouredAbove };`;

test('the histogram is drawn for a colourful picture and stays flat for a white one', async () => {
  const files = makeFolder();
  try {
    await withApp({ args: [files.photo] }, async (app) => {
      await pictureShown(app, 'a-photo.jpg');
      const colourful = await app.waitFor(async () => {
        const read = await app.exec(READ_HISTOGRAM);
        return read && read.colouredAbove > 500 ? read : null;
      }, 'curves drawn on the histogram canvas', 5000);
      assert.equal(colourful.width, 200);
      assert.equal(colourful.height, 40);

      await app.pressKey('ArrowRight');
      await pictureShown(app, 'b-white.png');
      const white = await app.waitFor(async () => {
        const read = await app.exec(READ_HISTOGRAM);
        return read && read.colouredAbove === 0 ? read : null;
      }, 'a flat histogram for the white picture', 5000);
      assert.ok(white.coloured > 0, 'the curves still run along the bottom edge');
    });
  } finally {
    rmSync(files.folder, { recursive: true, force: true });
  }
});
