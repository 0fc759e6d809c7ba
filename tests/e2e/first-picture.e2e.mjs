// The first picture: launched with a JPEG or a PNG, the program draws it itself before the page is
// ready, where and as the page will show it, and hands over to the page's own picture with no frame
// lacking it.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO, launch } from './harness.mjs';

const work = mkdtempSync(join(tmpdir(), 'varlo-first-picture-'));
const watch = join(work, 'picture-watch');
// Points of the screen (1280 x 800) that a 3:2 picture fitted under the toolbar covers.
const POINTS = ['640,450', '250,300', '1030,620'];

before(() => {
  execFileSync('sh', ['-c', `gcc -O2 -o ${watch} ${REPO}/bench/picture-watch.c $(pkg-config --cflags --libs x11)`]);
});

/** A 3000 x 2000 photo-like picture, green throughout (what picture-watch looks for). */
function greenPhoto(folder, name = 'green field.jpg') {
  mkdirSync(folder, { recursive: true });
  const file = join(folder, name);
  execFileSync('convert', ['-seed', '3', '-size', '3000x2000', 'plasma:green-lime', '-channel', 'RB', '-evaluate', 'multiply', '0.3',
    '+channel', '-quality', '90', file]);
  return file;
}

function startWatcher(holdMs) {
  const watcher = spawn(watch, ['30000', '--hold', String(holdMs), ...POINTS], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  watcher.stdout.on('data', (d) => { out += d; });
  const ended = new Promise((done) => watcher.once('exit', (code) => done({ code, out })));
  return ended;
}

// The mean brightness (0-1) of a part of a PNG screenshot.
const meanOf = (file, geometry) => Number(execFileSync('convert', [file, '-crop', geometry, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'],
  { encoding: 'utf8' }));

// The first start decodes once GTK has started; later ones start decoding at once, at the scale
// that the window's size in the layout file (written by the first) asks for.
test('the launch picture is on screen from the native layer to the page with no frame without it', async () => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  const photo = greenPhoto(join(home, 'Pictures'));
  for (const start of ['first start', 'later start']) {
    const watched = startWatcher(5000);
    await new Promise((r) => setTimeout(r, 100)); // the watcher has seen the screen without the picture
    const app = await launch({ args: [photo], home, waitForPage: false });
    try {
      const { code, out } = await watched;
      assert.equal(code, 0, `${start}: the picture ${code === 3 ? 'went missing' : 'never appeared'}: ${out}`);
      // By now the page shows its own picture and the native layer has gone: the page's tree
      // button (top left, not drawn by the layer) is on screen.
      // (Its picture may be a screen-sized one: the panel's file row tells which file it is.)
      await app.waitFor(() => app.exec(`const img = document.querySelector('.main-image');
        const file = document.querySelector('.info-panel [data-row="file"] .info-value');
        return !!img && img.complete && img.naturalWidth > 0 && file?.textContent.trim() === 'green field.jpg'`),
      'the page to show the picture', 10000);
      const shot = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-${start.replace(' ', '-')}.png`);
      await app.screenshot(shot);
      assert.ok(meanOf(shot, '36x36+10+60') > 0.12, `${start}: the tree button is not visible: the layer still covers the page`);
      const { windowWidth, windowHeight, ...rest } = JSON.parse(readFileSync(join(app.cacheDir, 'com.varlo.viewer', 'layout.json'), 'utf8'));
      assert.deepEqual(rest, { toolbarHeight: 48, sidebarVisible: false, sidebarWidth: 280, thumbnailsVisible: true, thumbnailsHeight: 100, fitMode: false,
        pixelRatio: 1 });
      assert.equal(windowWidth, 1280);
      assert.ok(windowHeight > 700 && windowHeight <= 800, `window height ${windowHeight}`);
    } finally {
      await app.close();
    }
  }
  rmSync(home, { recursive: true, force: true });
});

// The standard deviation (0-1) of the brightness of a part of a PNG screenshot: 0 where it is plain.
const spreadOf = (file, geometry) => Number(execFileSync('convert', [file, '-crop', geometry, '-colorspace', 'Gray', '-format',
  '%[fx:standard_deviation]', 'info:'], { encoding: 'utf8' }));

/** A screenshot's pixels: { width, height, rgb }. */
function pixelsOf(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  return { width, height, rgb: execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 }) };
}

/** The bounds of the green picture on a screenshot (green above red and blue, as picture-watch tells it). */
function greenBox({ width, height, rgb }) {
  let left = width, top = height, right = -1, bottom = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 3;
      if (rgb[at + 1] - rgb[at] > 40 && rgb[at + 1] - rgb[at + 2] > 40) {
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
  }
  return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

/** The mean difference (0-255 a channel) of two screenshots inside `box`. */
function meanDifference(a, b, box) {
  let total = 0;
  for (let y = box.y; y < box.y + box.height; y++) {
    for (let x = box.x; x < box.x + box.width; x++) {
      const at = (y * a.width + x) * 3;
      total += Math.abs(a.rgb[at] - b.rgb[at]) + Math.abs(a.rgb[at + 1] - b.rgb[at + 1]) + Math.abs(a.rgb[at + 2] - b.rgb[at + 2]);
    }
  }
  return total / (3 * box.width * box.height);
}

// A shot as soon as the picture is on the screen (the native layer's, the page's tree button not
// yet visible) and one once the page shows its own: the same picture in the same box, at the
// window's scale too (the layout file of the run before told scale 1).
test("the native picture is the page's picture, in its place, for a JPEG and a PNG, at scale 1 and 2", async (t) => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  const cases = [
    { label: 'jpg', name: 'green field.jpg', scale: 1 },
    { label: 'png', name: 'green field.png', scale: 1 },
    { label: 'jpg-scale-2', name: 'green field.jpg', scale: 2 },
  ];
  for (const { label, name, scale } of cases) {
    const photo = greenPhoto(join(home, 'Pictures', label), name);
    const watched = startWatcher(0);
    await new Promise((r) => setTimeout(r, 100));
    const app = await launch({ args: [photo], home, waitForPage: false, env: { GDK_SCALE: String(scale) } });
    try {
      const { code } = await watched;
      assert.equal(code, 0, `${label}: the picture never appeared`);
      const early = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-native-${label}.png`);
      await app.screenshot(early);
      await app.waitFor(() => app.exec(`const img = document.querySelector('.main-image');
        return !!img && img.complete && img.naturalWidth > 0`), 'the page to show the picture', 10000);
      await new Promise((r) => setTimeout(r, 500)); // the layer has gone
      const late = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-page-${label}.png`);
      await app.screenshot(late);
      const [before, after] = [pixelsOf(early), pixelsOf(late)];
      const [nativeBox, pageBox] = [greenBox(before), greenBox(after)];
      // The early shot shows the layer (plain ground where the page's toolbar will be), the late
      // one the page (the toolbar's buttons).
      const toolbar = `${400 * scale}x${40 * scale}+0+0`;
      assert.equal(spreadOf(early, toolbar), 0, `${label}: the early shot shows the page, not the layer`);
      assert.ok(spreadOf(late, toolbar) > 0.02, `${label}: the late shot does not show the page`);
      for (const side of ['x', 'y', 'width', 'height']) {
        assert.ok(Math.abs(nativeBox[side] - pageBox[side]) <= 1, `${label}: ${side} ${nativeBox[side]} natively, ${pageBox[side]} in the page`);
      }
      // Below the top quarter, where a narrow window's toolbar wraps onto a second row over it.
      const quarter = Math.round(pageBox.height / 4);
      const difference = meanDifference(before, after, { ...pageBox, y: pageBox.y + quarter, height: pageBox.height - quarter });
      t.diagnostic(`${label}: box ${JSON.stringify(pageBox)}, mean difference ${difference.toFixed(2)} / 255`);
      assert.ok(difference < 4, `${label}: mean difference ${difference.toFixed(2)} in the picture's box`);
    } finally {
      await app.close();
    }
  }
  rmSync(home, { recursive: true, force: true });
});
