// Colours in the real window: every picture shown is converted to sRGB from the file's colour
// profile (ICC, or an AVIF's and a HEIC's nclx description) and matches, on the screen, what lcms
// makes of its stored colours within a few levels: the screen picture, the full-resolution view, the
// thumbnail, a HEIC's conversion, the histogram. A picture without a profile, or with one that cannot
// be used (said once on the standard error), is shown with its colours as stored.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO } from './harness.mjs';
import { withApp } from './homes.mjs';
import { tilesCoveringView } from './tiles.mjs';
import {
  brokenProfile, heicWithNclx, jpegWithProfile, scratchFile, srgbOf, withNclx, withProfile, written,
} from './colourProfiles.mjs';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');
const NEAR = 4; // levels of 255 a channel: the screen picture's JPEG and the rounding of two conversions
// Four bands, saturated enough that every profile here moves them well beyond NEAR.
const BANDS = [[200, 60, 30], [40, 160, 90], [30, 70, 200], [150, 150, 150]];

let root;
let bands;
const run = (command, args) => execFileSync(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });

/** The bands picture, `width` x `height`, as a true-colour PNG without a profile. */
function bandsPicture(width, height) {
  const file = join(root, `bands-${width}x${height}.png`);
  const band = Math.round(height / BANDS.length);
  run('convert', [...BANDS.flatMap(([r, g, b]) => ['-size', `${width}x${band}`, `xc:rgb(${r},${g},${b})`]), '-append', `PNG24:${file}`]);
  return file;
}

/** The bands picture with the profile `name`, encoded by libheif into `file`. */
function heifEncoded(file, name) {
  const png = scratchFile('.png');
  withProfile(bands, name, `PNG24:${png}`); // the encoder misreads palette PNGs
  run('heif-enc', ['-q', '95', '-o', file, png]);
  return file;
}

/** Each fixture in a folder of its own: how it is made, and the profile its colours are converted with. */
const FIXTURES = [
  { name: 'p3.jpg', profile: 'p3', make: (file) => withProfile(bands, 'p3', file, ['-quality', '97']) },
  { name: 'rec2020.jpg', profile: 'rec2020', make: (file) => withProfile(bands, 'rec2020', file, ['-quality', '97']) },
  { name: 'swap.png', profile: 'swap', make: (file) => withProfile(bands, 'swap', file) },
  { name: 'swap.gif', profile: 'swap', make: (file) => withProfile(bands, 'swap', file) },
  { name: 'swap.webp', profile: 'swap', make: (file) => withProfile(bands, 'swap', file, ['-define', 'webp:lossless=true']) },
  {
    name: 'p3-nclx.avif', profile: 'p3',
    make: (file) => {
      const plain = scratchFile('.avif');
      run('vips', ['heifsave', bands, plain, '--compression', 'av1', '--Q', '95']);
      return written(file, withNclx(readFileSync(plain), 12, 13));
    },
  },
  { name: 'swap.heic', profile: 'swap', make: (file) => heifEncoded(file, 'swap') },
  {
    name: 'p3-nclx.heic', profile: 'p3',
    make: (file) => written(file, heicWithNclx(readFileSync(heifEncoded(scratchFile('.heic'), 'p3')), 12, 13)),
  },
  // Its stored values are inks: what they should look like is told by its profile alone.
  {
    name: 'cmyk.jpg', profile: 'embedded', inks: true,
    make: (file) => run('vips', ['icc_transform', bands, `${file}[Q=97]`, 'cmyk', '--input-profile', 'srgb']),
  },
  { name: 'plain.png', profile: null, make: (file) => run('cp', [bands, file]) },
  {
    name: 'broken-profile.jpg', profile: null, broken: true,
    make: (file) => {
      const plain = scratchFile('.jpg');
      run('convert', [bands, '-quality', '97', plain]);
      return written(file, jpegWithProfile(readFileSync(plain), brokenProfile()));
    },
  },
];

before(() => {
  root = mkdtempSync(join(tmpdir(), 'varlo-colour-'));
  bands = bandsPicture(400, 400);
  for (const fixture of FIXTURES) {
    const folder = join(root, fixture.name.replace('.', '-'));
    mkdirSync(folder);
    fixture.file = join(folder, fixture.name);
    fixture.make(fixture.file);
  }
});

after(() => rmSync(root, { recursive: true, force: true }));

/** The colour each band must be shown in: lcms' sRGB of its stored colour, or that colour itself. */
function expectedBands(fixture) {
  const source = fixture.profile ? srgbOf(fixture.file, fixture.profile) : fixture.file;
  const [width, height] = ['width', 'height'].map((field) => Number(run('vipsheader', ['-f', field, source]).toString()));
  return BANDS.map((_, i) => run('vips', ['getpoint', source, String(width >> 1), String(Math.round(((i + 0.5) * height) / BANDS.length))])
    .toString().trim().split(/\s+/).slice(0, 3).map(Number));
}

/** The stored colours of the bands, as libvips decodes the file without converting them. */
function storedBands(fixture) {
  return expectedBands({ file: fixture.file, profile: null });
}

/** A screenshot's pixels: { width, height, rgb }. */
function pixelsOf(file) {
  const [width, height] = run('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  return { width, height, rgb: execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 }) };
}

/** The mean colour of the 9 x 9 pixels around (x, y) of a screenshot. */
function colourAt({ width, rgb }, x, y) {
  const sum = [0, 0, 0];
  for (let dy = -4; dy <= 4; dy += 1) {
    for (let dx = -4; dx <= 4; dx += 1) {
      const at = ((Math.round(y) + dy) * width + Math.round(x) + dx) * 3;
      for (let c = 0; c < 3; c += 1) sum[c] += rgb[at + c];
    }
  }
  return sum.map((value) => Math.round(value / 81));
}

const near = (a, b, tolerance = NEAR) => a.every((value, i) => Math.abs(value - b[i]) <= tolerance);
const farFrom = (a, b) => a.some((value, i) => Math.abs(value - b[i]) > 2 * NEAR);

/**
 * Compares the bands of a picture on the screen, inside `box` (screen pixels), with the colours it
 * must show; bands whose middle lies outside `visible` (its top and bottom) are left out.
 */
function assertBands(shot, box, expected, label, visible = { top: 0, bottom: Infinity }) {
  let compared = 0;
  expected.forEach((want, i) => {
    const y = box.top + ((i + 0.5) * box.height) / BANDS.length;
    if (y < visible.top + 8 || y > visible.bottom - 8) return;
    const got = colourAt(shot, box.left + box.width / 2, y);
    assert.ok(near(got, want), `${label}, band ${i}: shown ${got}, should be ${want}`);
    compared += 1;
  });
  assert.ok(compared >= 2, `${label}: only ${compared} bands in view`);
}

/** The displayed picture: natural size, box on the screen, and the file row's name. */
const READ_PICTURE = `
  const img = document.querySelector('.main-image');
  if (!img || !img.complete || !img.naturalWidth || img.getAnimations().length) return null;
  const box = img.getBoundingClientRect();
  return { natural: [img.naturalWidth, img.naturalHeight], box: { left: box.left, top: box.top, width: box.width, height: box.height },
           file: document.querySelector('.info-panel [data-row="file"] .info-value')?.textContent ?? null };`;

async function shownPicture(app, what, accept = () => true) {
  let last = null;
  return app.waitFor(async () => {
    const picture = await app.exec(READ_PICTURE);
    const settled = picture && last && JSON.stringify(picture.box) === JSON.stringify(last.box);
    last = picture;
    return settled && accept(picture) ? picture : null;
  }, what, 20000);
}

async function screenshotOf(app, name) {
  const file = join(ARTIFACTS, `colour-${name}.png`);
  await app.screenshot(file);
  return pixelsOf(file);
}

for (const fixture of FIXTURES) {
  const what = fixture.profile ? `converted from its ${fixture.profile} profile` : 'with its colours as stored';
  test(`${fixture.name} is shown ${what}`, async () => {
    const expected = expectedBands(fixture);
    if (fixture.profile && !fixture.inks) {
      // The fixture shows the fault: its stored colours are well off the ones to show.
      assert.ok(storedBands(fixture).some((stored, i) => farFrom(stored, expected[i])), 'the profile moves no band');
    }
    await withApp(undefined, { args: [fixture.file] }, async (app) => {
      const picture = await shownPicture(app, `${fixture.name} shown`, (p) => p.file === fixture.name);
      assertBands(await screenshotOf(app, fixture.name), picture.box, expected, fixture.name);
      if (fixture.broken) {
        const said = app.stderr().split('\n').filter((line) => line.startsWith('[Varlo]') && line.includes('colour profile'));
        assert.equal(said.length, 1, `one line for the profile that cannot be used:\n${app.stderr()}`);
      }
    });
  });
}

/** A bands picture of `width` x `height` with the swap profile, alone in a folder, as `extension`. */
function largeSwapped(extension, width, height) {
  const folder = join(root, `large-${extension}`);
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `large.${extension}`);
  const extra = extension === 'jpg' ? ['-quality', '97'] : extension === 'webp' ? ['-define', 'webp:lossless=true'] : [];
  return { file, profile: 'swap', name: `large.${extension}`, made: withProfile(bandsPicture(width, height), 'swap', file, extra) };
}

// Beyond the screen picture's pixels the page draws tiles of the native side's full-size decode,
// converted as the screen picture is, whatever the format and whether the web view would apply the
// file's profile (JPEG) or not (WebP, GIF).
for (const extension of ['jpg', 'webp', 'gif']) {
  test(`a ${extension} zoomed beyond its screen picture is shown converted at full resolution`, async () => {
    const fixture = largeSwapped(extension, 2400, 1600);
    const expected = expectedBands(fixture);
    await withApp(undefined, { args: [fixture.file] }, async (app) => {
      const fitted = await shownPicture(app, 'the screen picture fitted', (p) => p.natural[0] < 2400);
      assertBands(await screenshotOf(app, `large-${extension}-fitted`), fitted.box, expected, 'fitted');
      await app.pressKey('+');
      await shownPicture(app, 'the picture a step beyond the fit', (p) => p.box.width > fitted.box.width);
      const tiles = await tilesCoveringView(app, 'tiles covering the view');
      // Below the toolbar, which lies over the picture.
      const area = await app.exec(`return { top: document.querySelector('.toolbar').getBoundingClientRect().bottom, bottom: innerHeight };`);
      assertBands(await screenshotOf(app, `large-${extension}-zoomed`), tiles.box, expected, 'full resolution', area);
    });
  });
}

test('a thumbnail is shown converted from its profile', async () => {
  const folder = join(root, 'thumbnails');
  mkdirSync(folder);
  const fixture = { file: join(folder, 'a-swap.jpg'), profile: 'swap' };
  withProfile(bands, 'swap', fixture.file, ['-quality', '97']);
  run('cp', [bands, join(folder, 'b-plain.png')]);
  const expected = expectedBands(fixture);
  await withApp(undefined, { args: [fixture.file] }, async (app) => {
    await shownPicture(app, 'the picture', (p) => p.file === 'a-swap.jpg');
    // The current image's cell, once fully opaque, its thumbnail filling the square.
    const cell = await app.waitFor(() => app.exec(`
      const cell = document.querySelector('.thumbnails-scroll .thumbnail.active');
      const img = cell?.querySelector('img');
      if (!img || !img.complete || !img.naturalWidth || getComputedStyle(cell).opacity !== '1') return null;
      const box = img.getBoundingClientRect();
      return { left: box.left, top: box.top, width: box.width, height: box.height };`), 'the thumbnail', 15000);
    assertBands(await screenshotOf(app, 'thumbnail'), cell, expected, 'thumbnail');
  });
});

// The histogram counts the colours shown: a plain picture whose channels the profile swaps has its
// blue peak where its stored red value lies.
test('the histogram counts the converted colours', async () => {
  const folder = join(root, 'histogram');
  mkdirSync(folder);
  const file = join(folder, 'swap.png');
  const plain = scratchFile('.png');
  run('convert', ['-size', '300x200', 'xc:rgb(200,60,30)', `PNG24:${plain}`]);
  withProfile(plain, 'swap', file);
  await withApp(undefined, { args: [file] }, async (app) => {
    await shownPicture(app, 'the picture', (p) => p.file === 'swap.png');
    // The top of the canvas above value v: which channel's curve reaches it, by its colour.
    const peaks = await app.waitFor(() => app.exec(`
      const canvas = document.querySelector('.info-panel canvas.histogram-canvas');
      if (!canvas) return null;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, 3).data;
      const top = (value) => {
        const x = Math.round((value * canvas.width) / 256);
        const near = [];
        for (let y = 0; y < 3; y += 1) for (let dx = -2; dx <= 2; dx += 1) near.push((y * canvas.width + x + dx) * 4);
        const [r, g, b] = [0, 1, 2].map((c) => Math.max(...near.map((at) => data[at + c])));
        return r > g && r > b ? 'red' : g > r && g > b ? 'green' : b > r && b > g ? 'blue' : 'none';
      };
      const peaks = { 200: top(200), 60: top(60), 30: top(30) };
      return Object.values(peaks).every((peak) => peak !== 'none') ? peaks : null;`), 'the histogram drawn', 10000);
    // Shown as (60, 30, 200): red at 60, green at 30, blue at 200; stored, red would stand at 200.
    assert.deepEqual(peaks, { 200: 'blue', 60: 'red', 30: 'green' });
  });
});
