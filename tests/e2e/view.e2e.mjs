// The main road in the real window: every listed format opens from the command line and shows the
// right picture at the right size; a HEIC conversion is made once and read from the cache after;
// the wheel zooms about the cursor; a drag pans a picture larger than the image area; beyond its
// screen picture a picture is drawn from tiles of its full-size decode.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { crc32, deflateSync } from 'node:zlib';
import { join } from 'node:path';
import { REPO } from './harness.mjs';
import { cameraIfd, jpegWithExif, orfRaw, rafRaw, rw2Raw, thumbnailIfd, tiffRaw } from '../fixtures/tiff.mjs';
import { conversionFileName } from '../../ui/src/media/pathHash.js';
import { withApp as withAppIn } from './homes.mjs';
import { tilesCoveringView, tilesNow } from './tiles.mjs';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');
const CONVERT = '/usr/bin/convert'; // ImageMagick itself, whatever stands first on the PATH
const LOSSY = 14; // colour tolerance of the lossy formats
const EXACT = 3;

let root;
const run = (command, args) => execFileSync(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
const rgb = ([r, g, b]) => `rgb(${r},${g},${b})`;

/**
 * A solid picture of `size` and `colour` written by ImageMagick, in the format of the file name
 * or of `format` (such as "PNG24", a true-colour PNG where ImageMagick would write a palette).
 */
function solid(file, [width, height], colour, extra = [], format = '') {
  run(CONVERT, ['-size', `${width}x${height}`, `xc:${rgb(colour)}`, ...extra, format ? `${format}:${file}` : file]);
  return file;
}

const jpegBytes = (size, colour) => readFileSync(solid(join(root, `jpeg-${size.join('x')}-${colour.join('-')}.jpg`), size, colour, ['-strip', '-quality', '95']));

/**
 * Each fixture: its file name, how it is made (into `file`), the natural size the page must report
 * and the colour it must show.
 */
const FIXTURES = [
  {
    name: 'oriented.jpg', natural: [40, 64], colour: [200, 60, 30], tolerance: LOSSY,
    // 64 x 40 pixels with EXIF orientation 6: shown turned a quarter, 40 x 64.
    make: (file) => writeFileSync(file, jpegWithExif(jpegBytes([64, 40], [200, 60, 30]), [cameraIfd({ orientation: 6 })])),
  },
  { name: 'plain.jpeg', natural: [72, 48], colour: [90, 90, 220], tolerance: LOSSY, make: (file) => solid(file, [72, 48], [90, 90, 220]) },
  { name: 'flat.png', natural: [60, 30], colour: [30, 160, 70], tolerance: EXACT, make: (file) => solid(file, [60, 30], [30, 160, 70]) },
  { name: 'flat.gif', natural: [50, 20], colour: [0, 0, 255], tolerance: EXACT, make: (file) => solid(file, [50, 20], [0, 0, 255]) },
  {
    name: 'flat.webp', natural: [70, 36], colour: [240, 200, 20], tolerance: LOSSY,
    make: (file) => run('vips', ['copy', solid(`${file}.png`, [70, 36], [240, 200, 20]), file]),
  },
  { name: 'flat.bmp', natural: [45, 30], colour: [120, 40, 160], tolerance: EXACT, make: (file) => solid(file, [45, 30], [120, 40, 160]) },
  { name: 'flat.ico', natural: [48, 48], colour: [250, 120, 0], tolerance: EXACT, make: (file) => solid(file, [48, 48], [250, 120, 0]) },
  {
    name: 'drawing.svg', natural: [80, 40], colour: [10, 120, 200], tolerance: EXACT,
    make: (file) => writeFileSync(file, '<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40">'
      + '<rect width="80" height="40" fill="rgb(10,120,200)"/></svg>'),
  },
  {
    name: 'flat.avif', natural: [66, 44], colour: [180, 30, 120], tolerance: LOSSY,
    make: (file) => run('vips', ['heifsave', solid(`${file}.png`, [66, 44], [180, 30, 120]), file, '--compression', 'av1']),
  },
  {
    name: 'flat.tiff', natural: [90, 60], colour: [60, 200, 200], tolerance: EXACT,
    make: (file) => run('vips', ['tiffsave', solid(`${file}.png`, [90, 60], [60, 200, 200]), file]),
  },
  {
    name: 'packed.tif', natural: [91, 61], colour: [200, 200, 60], tolerance: EXACT,
    make: (file) => run('vips', ['tiffsave', solid(`${file}.png`, [91, 61], [200, 200, 60]), file, '--compression', 'lzw']),
  },
  {
    name: 'phone.heic', natural: [96, 64], colour: [255, 140, 0], tolerance: LOSSY,
    make: (file) => run('heif-enc', ['-q', '90', '-o', file, solid(`${file}.png`, [96, 64], [255, 140, 0], [], 'PNG24')]),
  },
  {
    name: 'phone.heif', natural: [64, 96], colour: [0, 140, 255], tolerance: LOSSY,
    make: (file) => run('heif-enc', ['-q', '90', '-o', file, solid(`${file}.png`, [64, 96], [0, 140, 255], [], 'PNG24')]),
  },
  // Camera RAW files: a TIFF container whose IFD1 holds the JPEG thumbnail that is shown.
  ...['cr2', 'nef', 'dng', 'arw', 'orf', 'raf', 'rw2', 'pef', 'srw'].map((extension, i) => {
    const colour = [40 + i * 20, 220 - i * 20, 100];
    return {
      name: `camera.${extension}`, natural: [48, 32], colour, tolerance: LOSSY,
      make: (file) => writeFileSync(file, tiffRaw(jpegBytes([48, 32], colour), { make: 'Varlo' })),
    };
  }),
  // The vendors' own containers.
  {
    name: 'olympus.orf', natural: [40, 30], colour: [20, 20, 200], tolerance: LOSSY,
    make: (file) => writeFileSync(file, orfRaw(jpegBytes([40, 30], [20, 20, 200]))),
  },
  {
    name: 'panasonic.rw2', natural: [44, 30], colour: [200, 20, 200], tolerance: LOSSY,
    make: (file) => writeFileSync(file, rw2Raw(jpegWithExif(jpegBytes([400, 300], [0, 0, 0]),
      [cameraIfd(), thumbnailIfd(jpegBytes([44, 30], [200, 20, 200]))]))),
  },
  {
    name: 'fujifilm.raf', natural: [42, 28], colour: [20, 200, 20], tolerance: LOSSY,
    make: (file) => writeFileSync(file, rafRaw(jpegWithExif(jpegBytes([400, 300], [0, 0, 0]),
      [cameraIfd(), thumbnailIfd(jpegBytes([42, 28], [20, 200, 20]))]))),
  },
];

/** Each fixture alone in a folder of its own, so that its folder's first image is itself. */
function fixturePath(fixture) {
  const folder = join(root, fixture.name.replace('.', '-'));
  mkdirSync(folder, { recursive: true });
  return join(folder, fixture.name);
}

before(() => {
  root = mkdtempSync(join(tmpdir(), 'varlo-view-'));
  for (const fixture of FIXTURES) {
    fixture.file = fixturePath(fixture);
    fixture.make(fixture.file);
    rmSync(`${fixture.file}.png`, { force: true }); // a helper some fixtures are made from
  }
});

after(() => rmSync(root, { recursive: true, force: true }));

/** The displayed picture: natural and on-screen sizes, and the colour of its centre pixel. */
const READ_PICTURE = `
  const img = document.querySelector('.main-image');
  if (!img || !img.complete || !img.naturalWidth) return null;
  const box = img.getBoundingClientRect();
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(img, 0, 0);
  const centre = context.getImageData(img.naturalWidth >> 1, img.naturalHeight >> 1, 1, 1).data;
  return {
    natural: [img.naturalWidth, img.naturalHeight],
    shown: [Math.round(box.width), Math.round(box.height)],
    box: { left: box.left, top: box.top, width: box.width, height: box.height },
    moving: img.getAnimations().length > 0,
    colour: [...centre.slice(0, 3)],
    file: document.querySelector('.info-panel [data-row="file"] .info-value')?.textContent ?? null,
  };`;

/** Waits until the picture has loaded and stopped moving (zoom and pan animate over 0.1 s). */
async function settledPicture(app, what, accept = () => true) {
  let last = null;
  return app.waitFor(async () => {
    const picture = await app.exec(READ_PICTURE);
    const same = picture && !picture.moving && last && JSON.stringify(picture.box) === JSON.stringify(last.box);
    last = picture;
    return same && accept(picture) ? picture : null;
  }, what, 20000);
}

/** What the X display shows, as a PNG (taken from the X server, not through the web view). */
function screenshot(file) {
  mkdirSync(ARTIFACTS, { recursive: true });
  run('import', ['-window', 'root', file]);
}

const withApp = (options, body) => withAppIn(undefined, options, body);

const near = (actual, expected, tolerance) => actual.every((value, i) => Math.abs(value - expected[i]) <= tolerance);

for (const fixture of FIXTURES) {
  test(`${fixture.name} opens from the command line and shows its picture`, async () => {
    await withApp({ args: [fixture.file] }, async (app) => {
      const picture = await settledPicture(app, `${fixture.name} shown`, (p) => p.file === fixture.name);
      assert.deepEqual(picture.natural, fixture.natural);
      assert.deepEqual(picture.shown, fixture.natural, 'a small picture is shown at its natural size');
      assert.ok(near(picture.colour, fixture.colour, fixture.tolerance), `colour ${picture.colour} is not ${fixture.colour}`);
      screenshot(join(ARTIFACTS, `view-${fixture.name}.png`));
    });
  });
}

test('a HEIC image is converted once, then shown from the conversion cache', async () => {
  const fixture = FIXTURES.find((f) => f.name === 'phone.heic');
  let home;
  let cached;
  await withApp({ args: [fixture.file], keepHome: true }, async (app) => {
    home = app.home;
    cached = join(app.cacheDir, 'com.varlo.viewer', 'heic-cache', conversionFileName(fixture.file));
    const picture = await settledPicture(app, 'the converted picture');
    assert.ok(near(picture.colour, fixture.colour, LOSSY));
    await app.waitFor(() => existsSync(cached), 'the conversion in the cache', 5000);
  });
  try {
    // The cache is keyed by the path alone: a different picture there is what the next launch shows.
    const replacement = jpegBytes([30, 20], [0, 255, 0]);
    writeFileSync(cached, replacement);
    await withApp({ args: [fixture.file], home }, async (app) => {
      const picture = await settledPicture(app, 'the cached picture');
      assert.deepEqual(picture.natural, [30, 20]);
      assert.ok(near(picture.colour, [0, 255, 0], LOSSY));
    });
    // Nothing converted it again: the cache file is still the one put there.
    assert.deepEqual(readFileSync(cached), replacement);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

/** Goes to each next image, named in `names`, and waits until it is shown as no picture under its name. */
async function nextShownAsNoPicture(app, names) {
  for (const name of names) {
    await app.pressKey('ArrowRight');
    await app.waitFor(() => app.exec(`
      const name = document.querySelector('.info-panel [data-row="file"] .info-value')?.textContent;
      return name === arguments[0] && !document.querySelector('.main-image');`, [name]), `${name} shown as no picture`, 10000);
  }
}

test('a picture that cannot be shown leaves no older picture under its name', async () => {
  const folder = join(root, 'broken');
  mkdirSync(folder, { recursive: true });
  const good = solid(join(folder, 'a-good.jpg'), [64, 48], [200, 60, 30]);
  writeFileSync(join(folder, 'b-broken.jpg'), Buffer.from('not a picture at all'));
  writeFileSync(join(folder, 'c-empty.cr2'), Buffer.alloc(0));
  await withApp({ args: [good] }, async (app) => {
    await settledPicture(app, 'the good picture', (p) => p.file === 'a-good.jpg');
    await nextShownAsNoPicture(app, ['b-broken.jpg', 'c-empty.cr2']);
    await app.pressKey('ArrowLeft');
    await app.pressKey('ArrowLeft');
    await settledPicture(app, 'the good picture again', (p) => p.file === 'a-good.jpg');
  });
});

/** A large gradient picture, alone in its folder, shrunk to fit the window. */
function largePicture() {
  const file = join(root, 'large', 'gradient.jpg');
  mkdirSync(join(root, 'large'), { recursive: true });
  if (!existsSync(file)) run(CONVERT, ['-size', '2400x1600', 'gradient:red-blue', '-quality', '90', file]);
  return file;
}

const actions = (app, list) => app.wd('POST', `/session/${app.sessionId}/actions`, { actions: list });

/** The picture point (in fractions of its size) at a window position. */
const pointAt = (box, [x, y]) => [(x - box.left) / box.width, (y - box.top) / box.height];

test('the wheel zooms about the cursor, which stays over the same picture point', async () => {
  await withApp({ args: [largePicture()] }, async (app) => {
    let picture = await settledPicture(app, 'the picture fitted', (p) => p.shown[0] < 2400);
    for (const [cursor, deltaY] of [[[900, 300], -120], [[400, 600], -200], [[700, 200], 150]]) {
      const before = pointAt(picture.box, cursor);
      const width = picture.box.width;
      await actions(app, [{
        type: 'wheel', id: 'wheel',
        actions: [{ type: 'scroll', x: cursor[0], y: cursor[1], deltaX: 0, deltaY, origin: 'viewport' }],
      }]);
      picture = await settledPicture(app, 'the zoomed picture', (p) => Math.abs(p.box.width - width) > 1);
      const afterPoint = pointAt(picture.box, cursor);
      // Within half a pixel of the picture as shown.
      assert.ok(Math.abs(afterPoint[0] - before[0]) * picture.box.width < 0.5, `x: ${before[0]} became ${afterPoint[0]}`);
      assert.ok(Math.abs(afterPoint[1] - before[1]) * picture.box.height < 0.5, `y: ${before[1]} became ${afterPoint[1]}`);
    }
    screenshot(join(ARTIFACTS, 'view-wheel-zoom.png'));
  });
});

/** A drag with the real pointer, as a user's mouse makes it: pressed at `from`, moved by `by` in steps, released. */
async function realDrag(app, from, by, steps = 10) {
  await app.pointer.moveTo(...from);
  run('xdotool', ['mousedown', '1']);
  for (let step = 1; step <= steps; step++) {
    await app.pointer.moveTo(from[0] + (by[0] * step) / steps, from[1] + (by[1] * step) / steps);
  }
  run('xdotool', ['mouseup', '1']);
}

const READ_CURSOR = `return getComputedStyle(document.querySelector('.image-wrapper')).cursor;`;

test('a drag with the real pointer pans the picture whenever it overflows the image area', async () => {
  await withApp({ args: [largePicture()] }, async (app) => {
    const fitted = await settledPicture(app, 'the picture fitted', (p) => p.shown[0] < 2400);
    assert.equal(await app.exec(READ_CURSOR), 'default');
    await realDrag(app, [640, 400], [120, 60]);
    const unmoved = await settledPicture(app, 'the fitted picture after a drag');
    assert.deepEqual(unmoved.box, fitted.box);

    // One step in: still below natural size, but wider than the image area.
    await app.pressKey('+');
    const overflowing = await settledPicture(app, 'one zoom step', (p) => p.box.width > fitted.box.width);
    const areaWidth = await app.exec(`return document.querySelector('.image-wrapper').clientWidth`);
    assert.ok(overflowing.box.width < 2400 && overflowing.box.width > areaWidth, `${overflowing.box.width} px wide`);
    assert.equal(await app.exec(READ_CURSOR), 'grab');
    await realDrag(app, [640, 400], [120, 60]);
    const moved = await settledPicture(app, 'the dragged picture', (p) => p.box.left !== overflowing.box.left);
    assert.ok(Math.abs(moved.box.left - overflowing.box.left - 120) < 1, `moved across by ${moved.box.left - overflowing.box.left}`);
    assert.ok(Math.abs(moved.box.top - overflowing.box.top - 60) < 1, `moved down by ${moved.box.top - overflowing.box.top}`);
    assert.equal(moved.box.width, overflowing.box.width);
    screenshot(join(ARTIFACTS, 'view-pan-below-natural-size.png'));

    // Beyond natural size it pans as before.
    let zoomed = moved;
    for (let press = 0; press < 8 && zoomed.box.width <= 2400; press++) {
      await app.pressKey('+');
      const width = zoomed.box.width;
      zoomed = await settledPicture(app, 'one zoom step', (p) => p.box.width > width);
    }
    assert.ok(zoomed.box.width > 2400, 'zoomed beyond natural size');
    await realDrag(app, [640, 400], [-100, -40]);
    const movedBack = await settledPicture(app, 'the zoomed picture dragged', (p) => p.box.left !== zoomed.box.left);
    assert.ok(Math.abs(movedBack.box.left - zoomed.box.left + 100) < 1, `moved across by ${movedBack.box.left - zoomed.box.left}`);
  });
});

/** A small PNG whose header claims `width` x `height` pixels (its data holds one row only). */
function pngClaiming(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type), data])));
    return Buffer.concat([length, Buffer.from(type), data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 0, 0, 0, 0], 8); // 8-bit grey
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.alloc(width + 1))), chunk('IEND', Buffer.alloc(0))]);
}

const READ_DIMENSIONS = `return document.querySelector('.info-panel [data-row="dimensions"] .info-value')?.textContent ?? null;`;

test('a large picture is shown fitted through a screen-sized picture, and sharpened by tiles beyond the fit', async () => {
  await withApp({ args: [largePicture()] }, async (app) => {
    const fitted = await settledPicture(app, 'the screen picture fitted', (p) => p.shown[0] < 2400);
    // The picture drawn holds no more pixels than the window (it may be made before the image area
    // is laid out); the panel names the file's own size.
    const windowWidth = await app.exec('return window.innerWidth * window.devicePixelRatio');
    assert.ok(fitted.natural[0] <= windowWidth, `a ${fitted.natural} picture drawn ${fitted.shown} in a ${windowWidth} px window`);
    assert.equal(await app.exec(READ_DIMENSIONS), '2400 × 1600 px');
    assert.ok(near(fitted.colour, [128, 0, 127], 40), `centre ${fitted.colour}`);
    assert.equal(await tilesNow(app), null);
    screenshot(join(ARTIFACTS, 'view-screen-picture-fitted.png'));
    await app.pressKey('+');
    const zoomed = await settledPicture(app, 'the picture a step beyond the fit', (p) => p.box.width > fitted.box.width);
    assert.ok(Math.abs(zoomed.box.width - fitted.box.width * 1.25) < 1, `zoomed to ${zoomed.box.width} from ${fitted.box.width}`);
    // The screen picture stays; tiles of the full-size picture lie exactly over it.
    assert.deepEqual(zoomed.natural, fitted.natural);
    const tiles = await tilesCoveringView(app, 'tiles covering the view');
    // Within half a pixel: the tiles' layer moves by whole pixels only.
    for (const side of ['left', 'top', 'width', 'height']) {
      assert.ok(Math.abs(tiles.box[side] - zoomed.box[side]) <= 0.5, `${side}: tiles ${tiles.box[side]}, picture ${zoomed.box[side]}`);
    }
    screenshot(join(ARTIFACTS, 'view-full-resolution-zoomed.png'));

    // The tile routes read only what the page may read, and only for the main frame.
    const folder = join(root, 'large', '.private');
    mkdirSync(folder, { recursive: true });
    const secret = join(folder, 'key.jpg');
    writeFileSync(secret, readFileSync(largePicture()));
    const answers = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const ask = (send, query) => send('varlo://localhost/' + query).then(async (response) => [response.status, await response.text()]);
      const channel = window.__varloChannel.fetch;
      const path = encodeURIComponent(arguments[0]);
      Promise.all([ask(channel, 'tile?path=' + path + '&ticket=99&level=0&column=0&row=0'),
                   ask(channel, 'full-picture?path=' + path + '&ticket=99'),
                   ask(channel, 'tile?path=' + path + '&ticket=99&level=0&column=0'),
                   ask(fetch, 'tile?path=' + path + '&ticket=99&level=0&column=0&row=0')]).then(done);`, [secret]);
    assert.deepEqual(answers.map(([status]) => status), [403, 403, 400, 403]);
    assert.match(answers[0][1], /forbidden path/);
    assert.equal(answers[3][1], 'not allowed');
  });
});

/** What the program's window shows in `box` ([x, y, width, height] in the page), as RGB bytes. */
async function screenRegion(app, [x, y, width, height]) {
  const file = join(root, 'screen.png');
  await app.screenshot(file);
  return run(CONVERT, [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-']);
}

/** The file's own pixels in `box`, as RGB bytes. */
const fileRegion = (file, [x, y, width, height]) =>
  run(CONVERT, [file, '-alpha', 'off', '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-']);

/** The largest difference of a sample between two regions' bytes. */
const largestDifference = (a, b) => a.reduce((most, value, i) => Math.max(most, Math.abs(value - b[i])), 0);

test('at 100 % the screen shows the file\'s own pixels across the tiles, and a pan shows more of the same decode', async () => {
  // A picture of random pixels, opaque but with an alpha channel, so that its tiles come as
  // lossless PNG; twice as wide as the image area, so that it is fitted at exactly 50 % and one
  // wheel event doubles that; 40 px less high than the space below the toolbar, so that at 100 %
  // it is laid out on whole pixels.
  const folder = join(root, 'grain');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, 'grain.png');
  solid(file, [64, 48], [90, 90, 90]);
  const area = await withApp({ args: [file] }, async (app) => {
    await settledPicture(app, 'the probe picture');
    return app.exec(`const area = document.querySelector('.image-wrapper'); return [area.clientWidth, area.clientHeight]`);
  });
  const [width, height] = [2 * area[0], area[1] - 48 - 40];
  run(CONVERT, ['-size', `${width}x${height}`, 'xc:gray', '+noise', 'Random', '-alpha', 'opaque', `PNG32:${file}`]);
  const loaded = join(root, 'grain-loaded.png');
  copyFileSync(file, loaded);
  await withApp({ args: [file] }, async (app) => {
    const fitted = await settledPicture(app, 'the picture fitted', (p) => Math.abs(p.box.width - area[0]) < 0.5);
    // The cursor over the point where the tile corner (1024, 512) will be: the zoom doubles about it.
    const cursor = [512, Math.round(fitted.box.top + 256)];
    await actions(app, [{
      type: 'wheel', id: 'wheel',
      actions: [{ type: 'scroll', x: cursor[0], y: cursor[1], deltaX: 0, deltaY: -500, origin: 'viewport' }],
    }]);
    await settledPicture(app, 'the picture at 100 %', (p) => Math.abs(p.box.width - width) < 0.5);
    const zoomed = await tilesCoveringView(app, 'tiles covering the view');
    const { left, top } = zoomed.box;
    assert.ok(Number.isInteger(left) && Number.isInteger(top), `tiles placed at ${left}, ${top}`);
    // Around the tile corner, pixel for pixel: no seam, nothing enlarged.
    const around = [cursor[0] - 80, cursor[1] - 40, 160, 80];
    const inFile = ([x, y, w, h], at) => [x - at.left, y - at.top, w, h];
    const [fileX, fileY] = inFile(around, zoomed.box);
    assert.ok(fileX < 1024 && fileX + 160 > 1024 && fileY < 512 && fileY + 80 > 512, `${fileX}, ${fileY} holds the tile corner`);
    await app.screenshot(join(ARTIFACTS, 'view-full-resolution-100.png'));
    const difference = largestDifference(await screenRegion(app, around), fileRegion(loaded, inFile(around, zoomed.box)));
    assert.ok(difference <= EXACT, `the screen differs from the file by ${difference}`);

    // The file changes on disk; a pan brings a tile beyond those asked for so far, cut from the
    // decode made before: the picture shown stays the one loaded.
    const asked = Math.ceil((area[0] - left + 256) / 512); // tile columns asked for so far, with those ahead
    const target = 512 * asked + 16; // a column of the file in the first one not asked for
    assert.ok(target + 160 <= width, `the picture has a column ${target} beyond the tiles asked for`);
    const by = area[0] - 300 - target - left; // brings it 300 px left of the area's right edge
    run(CONVERT, ['-size', `${width}x${height}`, 'xc:black', '-alpha', 'opaque', `PNG32:${file}`]);
    await realDrag(app, [area[0] - 100, cursor[1]], [by, 0]);
    await settledPicture(app, 'the panned picture', (p) => Math.abs(p.box.left - left - by) < 1);
    const panned = await tilesCoveringView(app, 'tiles covering the panned view', (read) => read.box.left === left + by);
    const revealed = [area[0] - 300, cursor[1] - 40, 160, 80];
    assert.equal(inFile(revealed, panned.box)[0], target);
    await app.screenshot(join(ARTIFACTS, 'view-full-resolution-panned.png'));
    const panDifference = largestDifference(await screenRegion(app, revealed), fileRegion(loaded, inFile(revealed, panned.box)));
    assert.ok(panDifference <= EXACT, `the part brought by the pan differs from the picture loaded by ${panDifference}`);
  });
});

test('an SVG declaring entities and a picture over the pixel limit show no picture, and the viewer goes on', async () => {
  const folder = join(root, 'hostile');
  mkdirSync(folder, { recursive: true });
  const good = solid(join(folder, 'a-good.jpg'), [64, 48], [200, 60, 30]);
  const laughs = ['<!ENTITY l0 "lol">', ...Array.from({ length: 9 }, (_, i) => `<!ENTITY l${i + 1} "${`&l${i};`.repeat(10)}">`)];
  writeFileSync(join(folder, 'b-laughs.svg'), `<?xml version="1.0"?><!DOCTYPE svg [${laughs.join('')}]>`
    + '<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40"><text y="20">&l9;</text></svg>');
  writeFileSync(join(folder, 'c-huge.png'), pngClaiming(20000, 20000));
  await withApp({ args: [good] }, async (app) => {
    await settledPicture(app, 'the good picture', (p) => p.file === 'a-good.jpg');
    await nextShownAsNoPicture(app, ['b-laughs.svg', 'c-huge.png']);
    // The thumbnails: the good picture's only; the others keep their placeholders.
    const bar = await app.waitFor(async () => {
      const cells = await app.exec(`return [...document.querySelectorAll('.thumbnails-scroll .thumbnail')].map((cell) =>
        Boolean(cell.querySelector('img')?.naturalWidth))`);
      return cells.length === 3 && cells[0] ? cells : null;
    }, 'the thumbnail bar', 10000);
    assert.deepEqual(bar, [true, false, false]);
    screenshot(join(ARTIFACTS, 'view-hostile-pictures.png'));
    // The image routes read only what the page may read: nothing under a folder named with a ".".
    const secret = join(folder, '.private', 'key.jpg');
    mkdirSync(join(folder, '.private'), { recursive: true });
    writeFileSync(secret, readFileSync(good));
    const answers = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const ask = (send, route, path) => send('varlo://localhost/' + route + '?path=' + encodeURIComponent(path) + '&width=10&height=10&ticket=9&run=9')
        .then(async (response) => [response.status, await response.text()]);
      const channel = window.__varloChannel.fetch;
      Promise.all([ask(channel, 'picture', arguments[0]), ask(channel, 'thumbnail', arguments[0]),
                   ask(fetch, 'picture', arguments[1]), ask(fetch, 'thumbnail', arguments[1])]).then(done);`, [secret, good]);
    // Through the main frame's channel the policy refuses the path; without it nothing is served.
    assert.deepEqual(answers.map(([status]) => status), [403, 403, 403, 403]);
    for (const [, text] of answers.slice(0, 2)) assert.match(text, /forbidden path/);
    for (const [, text] of answers.slice(2)) assert.equal(text, 'not allowed');
    await app.pressKey('ArrowLeft');
    await app.pressKey('ArrowLeft');
    await settledPicture(app, 'the good picture again', (p) => p.file === 'a-good.jpg');
  });
});
