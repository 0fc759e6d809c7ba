// The first picture: launched with a JPEG or a PNG, the program draws it itself before the page is
// ready, where and as the page will show it, and hands over to the page's own picture with no frame
// lacking it.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, DEBUG_LOG, REPO, launch, runProgram } from './harness.mjs';
import { cameraIfd, jpegWithExif } from '../fixtures/tiff.mjs';
import { srgbOf, withProfile } from './colourProfiles.mjs';

const work = mkdtempSync(join(tmpdir(), 'varlo-first-picture-'));
const watch = join(work, 'picture-watch');
const workArea = join(work, 'work-area');
const frameWatch = join(work, 'frame-watch');
// Points of the screen (1280 x 800) that a 3:2 picture fitted under the toolbar covers.
const POINTS = ['640,450', '250,300', '1030,620'];

before(() => {
  execFileSync('sh', ['-c', `gcc -O2 -o ${watch} ${REPO}/bench/picture-watch.c $(pkg-config --cflags --libs x11 xtst)`]);
  execFileSync('sh', ['-c', `gcc -O2 -o ${workArea} ${REPO}/tests/e2e/work-area.c $(pkg-config --cflags --libs x11)`]);
  execFileSync('sh', ['-c', `gcc -O2 -o ${frameWatch} ${REPO}/tests/e2e/frame-watch.c $(pkg-config --cflags --libs x11)`]);
});

/**
 * A photo-like picture, green throughout (what picture-watch looks for; blue with `blue`), 3000 x
 * 2000 unless `size` says; `turned` stores it a quarter turned back, with the EXIF orientation (6)
 * that shows it upright; `profile` names the colour profile it carries.
 */
function greenPhoto(folder, name = 'green field.jpg', { size = '3000x2000', turned = false, blue = false, profile } = {}) {
  mkdirSync(folder, { recursive: true });
  const file = join(folder, name);
  execFileSync('convert', ['-seed', '3', '-size', size, blue ? 'plasma:blue-cyan' : 'plasma:green-lime', '-channel', blue ? 'RG' : 'RB',
    '-evaluate', 'multiply', '0.3', '+channel', ...(turned ? ['-rotate', '-90'] : []), '-quality', '90', file]);
  if (turned) writeFileSync(file, jpegWithExif(readFileSync(file), [cameraIfd({ orientation: 6 })]));
  if (profile) withProfile(file, profile, file, ['-quality', '90']);
  return file;
}

function startWatcher(holdMs, points = POINTS) {
  const watcher = spawn(watch, ['30000', '--hold', String(holdMs), ...points], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  watcher.stdout.on('data', (d) => { out += d; });
  const ended = new Promise((done) => watcher.once('exit', (code) => done({ code, out })));
  return ended;
}

// The standard deviation (0-1) of the brightness of a part of a PNG screenshot: 0 where it is plain.
const spreadOf = (file, geometry) => Number(execFileSync('convert', [file, '-crop', geometry, '-colorspace', 'Gray', '-format',
  '%[fx:standard_deviation]', 'info:'], { encoding: 'utf8' }));

// The first start has no layout file yet: with the pointer over the window, where the page shows
// its toolbar, its rows are unknown, so the page's own picture comes first. Later ones draw the
// native picture, decoded at once at the scale that the window's size in the layout file asks for.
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
      // button (top left, not drawn by the layer, where the layer is plain) is on screen.
      // (Its picture may be a screen-sized one: the panel's file row tells which file it is.)
      await app.waitFor(() => app.exec(`const img = document.querySelector('.main-image');
        const file = document.querySelector('.info-panel [data-row="file"] .info-value');
        return !!img && img.complete && img.naturalWidth > 0 && file?.textContent.trim() === 'green field.jpg'`),
      'the page to show the picture', 10000);
      const shot = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-${start.replace(' ', '-')}.png`);
      await app.screenshot(shot);
      assert.ok(spreadOf(shot, '36x36+10+60') > 0.05, `${start}: the tree button is not visible: the layer still covers the page`);
      const { windowWidth, windowHeight, toolbar, ...rest } = JSON.parse(readFileSync(join(app.cacheDir, 'com.varlo.viewer', 'layout.json'), 'utf8'));
      assert.deepEqual(rest, { toolbarHeight: 48, sidebarVisible: false, sidebarWidth: 280, thumbnailsVisible: true, thumbnailsHeight: 100, fitMode: false,
        pixelRatio: 1, infoVisible: false });
      // The toolbar's 16 items: 11 buttons, 2 separators, the zoom readout, the image counter, the right group.
      assert.equal(toolbar.items.length, 16, JSON.stringify(toolbar));
      assert.equal(toolbar.counter, 14);
      assert.equal(windowWidth, 1280);
      assert.ok(windowHeight > 700 && windowHeight <= 800, `window height ${windowHeight}`);
    } finally {
      await app.close();
    }
  }
  rmSync(home, { recursive: true, force: true });
});

/** A screenshot's pixels: { width, height, rgb }. */
function pixelsOf(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  return { width, height, rgb: execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 }) };
}

/**
 * The bounds of the green picture on a screenshot (green above red and blue, as picture-watch
 * tells it), above row `below` (where the thumbnail bar shows green thumbnails).
 */
function greenBox({ width, height, rgb }, below = height) {
  let left = width, top = height, right = -1, bottom = -1;
  for (let y = 0; y < below; y++) {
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

/** Ends with the program, the dock that narrows the screen's work area, when one was asked for. */
async function narrowedScreen(width) {
  if (!width) return { end: () => {} };
  const dock = spawn(workArea, [String(width)], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((done, fail) => {
    dock.stdout.once('data', done);
    dock.once('exit', (code) => fail(new Error(`work-area ended (${code})`)));
  });
  return { end: () => dock.kill() };
}

/** The layout file of `app`, once it satisfies `ready`. */
async function layoutFileOf(app, ready) {
  const file = join(app.cacheDir, 'com.varlo.viewer', 'layout.json');
  let layout = null;
  await app.waitFor(() => {
    try {
      layout = JSON.parse(readFileSync(file, 'utf8'));
    } catch {
      return false;
    }
    return ready(layout);
  }, 'the layout file', 10000);
  return layout;
}

/** A run that leaves its layout file: `keys` pressed once the page is up (each a layout change). */
async function writeLayout(home, picture, { scale = 1, width, keys = [] }) {
  const screen = await narrowedScreen(width);
  const app = await launch({ args: [picture], home, env: { GDK_SCALE: String(scale) } });
  try {
    await app.waitFor(() => app.exec(`return !!document.querySelector('.toolbar .image-counter')`), 'the toolbar');
    for (const key of keys) await app.keys(key);
    const innerWidth = await app.exec('return window.innerWidth');
    const pressed = keys.length ? await app.exec(`return { fitMode: document.querySelector('.toolbar-btn[title^="Fit"]').classList.contains('active') }`) : {};
    await layoutFileOf(app, (layout) => layout.toolbar && layout.windowWidth === innerWidth
      && (pressed.fitMode === undefined || layout.fitMode === pressed.fitMode) && (!keys.includes('m') || !layout.thumbnailsVisible)
      && (!keys.includes('i') || layout.infoVisible));
  } finally {
    await app.close();
    screen.end();
  }
}

// Each case starts the program with the layout file that a run before it wrote (the "before" run,
// in other conditions when it says so), takes a shot as soon as the picture is on the screen and
// one once the page shows its own, and compares the picture's box and its pixels in the two:
// below the toolbar, and under it, where the layer draws the toolbar's ground without its buttons.
// "none": the layer cannot draw what the page lays over the picture, so the first shot already
// shows the page.
test("the native picture is the page's picture, in its place, at scale 1 and 2, in narrow windows", async (t) => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  const cases = [
    { label: 'jpg', scale: 1, before: {} },
    { label: 'png', name: 'green field.png', scale: 1, before: {} },
    { label: 'scale-2', scale: 2, before: {} },
    { label: '800-wide', scale: 1, width: 800, before: {} },
    { label: '800-wide-scale-2', scale: 2, width: 800, before: {} },
    { label: 'scale-2-after-scale-1', scale: 2, before: { scale: 1 } },
    { label: 'wide-after-800-wide', scale: 1, before: { width: 800 } },
    { label: 'narrow-after-wide-scale-2', scale: 2, width: 800, before: { scale: 2 } },
    { label: 'thumbnail-bar', folder: 2, scale: 1, before: {} },
    { label: 'thumbnail-bar-scale-2', folder: 2, scale: 2, before: {} },
    { label: 'thumbnail-bar-hidden', folder: 2, scale: 1, before: { keys: ['m'] } },
    { label: 'small-natural-size', size: '600x400', scale: 1, before: {} },
    { label: 'small-fit', size: '600x400', scale: 2, before: { scale: 2, keys: ['a'] } },
    { label: 'exif-turned', turned: true, scale: 2, before: { scale: 2 } },
    { label: 'portrait-scale-2', size: '2000x3000', scale: 2, before: { scale: 2 } },
    { label: 'after-sidebar', scale: 1, before: { keys: ['t'] } },
    // Its colours converted from its profile natively, as the page's are.
    { label: 'rec2020-profile', profile: 'rec2020', scale: 1, before: {} },
    // The pointer right of the narrowed work area, off the window: no toolbar on either side.
    { label: 'pointer-outside', scale: 1, width: 800, pointer: [1000, 400], before: {} },
    { label: 'first-start', scale: 1, expect: 'none' },
    { label: 'information-panel', scale: 1, before: { keys: ['i'] }, expect: 'none' },
  ];
  for (const { label, name = 'green field.jpg', folder = 1, size, turned, profile, scale, width, pointer = [640, 400], before, expect = 'same' } of cases) {
    const caseHome = join(home, label);
    const pictures = join(caseHome, 'Pictures');
    const photo = greenPhoto(pictures, name, { size, turned, profile });
    if (folder > 1) copyFileSync(photo, join(pictures, `another ${name}`));
    if (before) await writeLayout(caseHome, photo, { scale: before.scale ?? scale, width: before.width ?? width, keys: before.keys });
    const screen = await narrowedScreen(width);
    execFileSync('xdotool', ['mousemove', ...pointer.map(String)]);
    // Points around the middle of the window, which every picture of the table covers.
    const middle = (width ?? 1280) / 2;
    const watched = startWatcher(0, [`${middle},420`, `${middle - 100},380`, `${middle + 100},460`]);
    await new Promise((r) => setTimeout(r, 100));
    const app = await launch({ args: [photo], home: caseHome, waitForPage: false, env: { GDK_SCALE: String(scale) } });
    try {
      const { code } = await watched;
      assert.equal(code, 0, `${label}: the picture never appeared`);
      const early = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-native-${label}.png`);
      await app.screenshot(early);
      await app.waitFor(() => app.exec(`const img = document.querySelector('.main-image');
        return !!img && img.complete && img.naturalWidth > 0`), 'the page to show the picture', 10000);
      await new Promise((r) => setTimeout(r, 500)); // the layer has gone, the toolbar's fade is over
      const late = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-page-${label}.png`);
      await app.screenshot(late);
      const toolbarShot = `${200 * scale}x${40 * scale}+0+0`; // the toolbar's first buttons
      if (expect === 'none') {
        assert.ok(spreadOf(early, toolbarShot) > 0.02, `${label}: the first shot shows the layer's picture`);
        continue;
      }
      // The early shot shows the layer (the toolbar's plain ground), the late one the page (its
      // buttons, while the pointer is over the window).
      assert.equal(spreadOf(early, toolbarShot), 0, `${label}: the early shot shows the page, not the layer`);
      const hovered = pointer[0] < (width ?? 1280);
      assert.equal(spreadOf(late, toolbarShot) > 0.02, hovered, `${label}: the late shot ${hovered ? 'does not show' : 'shows'} the toolbar`);
      // The page's toolbar and thumbnail bar, in device pixels, from its own layout.
      const { toolbarBottom, barTop } = await app.exec(`const bar = document.querySelector('.thumbnails-bar');
        return { toolbarBottom: document.querySelector('.toolbar').getBoundingClientRect().bottom,
                 barTop: bar ? bar.getBoundingClientRect().top : innerHeight }`);
      const [clearTop, clearBottom] = [Math.ceil(toolbarBottom * scale), Math.floor(barTop * scale)];
      const [beforeShot, afterShot] = [pixelsOf(early), pixelsOf(late)];
      const [nativeBox, pageBox] = [greenBox(beforeShot, clearBottom), greenBox(afterShot, clearBottom)];
      for (const side of ['x', 'y', 'width', 'height']) {
        assert.ok(Math.abs(nativeBox[side] - pageBox[side]) <= 1, `${label}: ${side} ${nativeBox[side]} natively, ${pageBox[side]} in the page`);
      }
      const top = Math.max(pageBox.y, clearTop), bottom = Math.min(pageBox.y + pageBox.height, clearBottom);
      const clear = meanDifference(beforeShot, afterShot, { ...pageBox, y: top, height: bottom - top });
      const covered = pageBox.y < clearTop
        ? meanDifference(beforeShot, afterShot, { ...pageBox, height: clearTop - pageBox.y }) : 0;
      t.diagnostic(`${label}: box ${JSON.stringify(pageBox)}, toolbar to ${clearTop}, mean difference ${clear.toFixed(2)} / 255 below it, ${covered.toFixed(2)} under it`);
      assert.ok(clear < 4, `${label}: mean difference ${clear.toFixed(2)} in the picture's box`);
      if (profile) {
        // The sRGB colours of the file, where the native layer shows it (unconverted, they are 8 off).
        const expected = join(REPO, 'tests', 'e2e', 'artifacts', `first-picture-expected-${label}.png`);
        execFileSync('convert', ['-size', `${beforeShot.width}x${beforeShot.height}`, 'xc:black', '(', srgbOf(photo, profile), '-resize',
          `${pageBox.width}x${pageBox.height}!`, ')', '-geometry', `+${pageBox.x}+${pageBox.y}`, '-composite', expected]);
        const converted = meanDifference(beforeShot, pixelsOf(expected), { ...pageBox, y: top, height: bottom - top });
        t.diagnostic(`${label}: mean difference ${converted.toFixed(2)} / 255 from the sRGB colours`);
        assert.ok(converted < 3, `${label}: the native picture is ${converted.toFixed(2)} off its sRGB colours`);
      }
      // The buttons differ; a missing ground would differ by about a hundred.
      assert.ok(covered < 20, `${label}: mean difference ${covered.toFixed(2)} under the toolbar`);
    } finally {
      await app.close();
      screen.end();
    }
  }
  rmSync(home, { recursive: true, force: true });
});

// The window appears under the pointer: GTK then makes its tooltip, which must not wait for the core
// library that is still loading (the dynamic linker's lock). A small picture is decoded at once, so
// it is on the screen well before the core has loaded, on every start.
test('the launch picture is drawn while the core library is still loading, the pointer over the window', async () => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  try {
    const photo = greenPhoto(join(home, 'Pictures'), 'small field.jpg', { size: '600x400' });
    await writeLayout(home, photo, {});
    execFileSync('xdotool', ['mousemove', '640', '400']);
    for (let run = 0; run < 5; run++) {
      const started = await runProgram(['--bench-startup', photo], { home, timeoutMs: 20000 });
      const step = (name) => Number(new RegExp(`^\\[Varlo\\] Step ${name} at ([\\d.]+)$`, 'm').exec(started.stdout)?.[1]);
      const [drawn, loaded] = [step('first-picture-drawn'), step('core-load-end')];
      assert.ok(drawn > 0 && loaded > 0, `run ${run}: steps missing:\n${started.stdout}`);
      assert.ok(drawn < loaded, `run ${run}: drawn ${(drawn - loaded).toFixed(1)} ms after the core had loaded`);
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

/** Records the screen's frames until `stop` is called; resolves to the frames { ms, rgb } (a quarter of the screen each way). */
function recordFrames() {
  const file = join(work, 'frames');
  const watcher = spawn(frameWatch, ['180000', file], { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((done) => watcher.once('exit', done));
  const ready = new Promise((done) => watcher.stdout.once('data', done));
  return { ready, stop: async () => {
    watcher.kill('SIGTERM');
    assert.equal(await ended, 0, 'frame-watch failed');
    const data = readFileSync(file);
    const header = data.indexOf(10);
    const [width, height, count] = data.subarray(0, header).toString().split(' ').map(Number);
    const size = width * height * 3;
    return Array.from({ length: count }, (_, i) => {
      const at = header + 1 + i * (8 + size);
      return { ms: data.readDoubleLE(at), width, rgb: data.subarray(at + 8, at + 8 + size) };
    });
  } };
}

/** The channel (1 green, 2 blue) that dominates a frame at every watched point, or null: no picture there. */
function pictureIn({ width, rgb }) {
  const dominant = POINTS.map((point) => {
    const [x, y] = point.split(',').map((v) => Math.floor(Number(v) / 4));
    const at = (y * width + x) * 3;
    return [1, 2].find((c) => [0, 1, 2].every((o) => o === c || rgb[at + c] - rgb[at + o] > 40)) ?? null;
  });
  return dominant.every((c) => c !== null && c === dominant[0]) ? dominant[0] : null;
}

// A slow machine: the program shares one processor with programs that keep it busy, so that its
// page comes seconds after its window. The launch picture stays on the screen all that time, and
// a key pressed over it, before the page can take it, acts once the page is up.
test('on a slow machine the launch picture stays until the page shows its own, and a key pressed over it is not lost', async (t) => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  const folder = join(home, 'Pictures');
  const first = greenPhoto(folder, 'a field.jpg');
  greenPhoto(folder, 'b sea.jpg', { blue: true });
  const cpu = String(cpus().length - 1);
  const busy = [];
  let recording = null;
  try {
    execFileSync('xdotool', ['mousemove', '640', '5']); // over the window, off the toolbar's buttons
    await writeLayout(home, first, {});
    const launcher = join(work, 'one-busy-processor');
    writeFileSync(launcher, `#!/bin/sh\nexec taskset -c ${cpu} '${BINARY}' "$@"\n`);
    chmodSync(launcher, 0o755);
    for (let i = 0; i < 6; i++) busy.push(spawn('taskset', ['-c', cpu, 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore' }));
    recording = recordFrames();
    await recording.ready;
    const logged = () => (existsSync(DEBUG_LOG) ? readFileSync(DEBUG_LOG, 'utf8') : '');
    const logBefore = logged().length;
    const began = Number(process.hrtime.bigint()) / 1e6;
    const watched = startWatcher(0);
    const launching = launch({ args: [first], home, keepHome: true, waitForPage: false, launcher });
    const { code, out } = await watched;
    // Pressed over the native picture, before the page has loaded the folder (which it logs).
    execFileSync('xdotool', ['key', 'Right']);
    const pressed = Number(process.hrtime.bigint()) / 1e6;
    const logAtPress = logged().slice(logBefore);
    const app = await launching;
    try {
      assert.equal(code, 0, `the launch picture never appeared: ${out}`);
      assert.ok(!logAtPress.includes('Folder loaded successfully'), `the page was up before the key:\n${logAtPress}`);
      await app.waitFor(() => app.exec(`const img = document.querySelector('.main-image');
        return !!img && img.complete && img.naturalWidth > 0 && document.querySelector('.image-counter')?.textContent.trim() === '2 / 2'`),
      'the page to show the second picture', 120000);
      // The screen follows the page's state a while later on such a machine.
      const second = spawn(watch, ['60000', '--colour', 'blue', ...POINTS], { stdio: ['ignore', 'ignore', 'inherit'] });
      assert.equal(await new Promise((done) => second.once('exit', done)), 0, 'the second picture never reached the screen');
      const frames = await recording.stop();
      await app.screenshot(join(REPO, 'tests', 'e2e', 'artifacts', 'first-picture-slow-machine.png'));
      const shown = frames.findIndex((frame) => pictureIn(frame) === 1);
      assert.ok(shown >= 0, 'no frame showed the launch picture');
      t.diagnostic(`the launch picture at ${(frames[shown].ms - began).toFixed(0)} ms, the key at ${(pressed - began).toFixed(0)} ms, `
        + `the second picture at ${(frames.find((frame) => pictureIn(frame) === 2)?.ms - began).toFixed(0)} ms; `
        + `${frames.length} frames, the last at ${(frames.at(-1).ms - began).toFixed(0)} ms`);
      for (const frame of frames.slice(shown)) {
        assert.notEqual(pictureIn(frame), null, `${(frame.ms - began).toFixed(0)} ms after the launch the screen showed no picture`);
      }
      assert.equal(pictureIn(frames.at(-1)), 2, 'the key did not move to the second picture');
    } finally {
      await app.close();
    }
  } finally {
    for (const loop of busy) loop.kill();
    await recording?.stop().catch(() => {});
    rmSync(home, { recursive: true, force: true });
  }
});
