// What a person sees, in the real window with the real pointer (moved through the X server): the
// toolbar and the navigation buttons appear while the pointer is over the window and fade away when
// it leaves; in each main state no text runs into another text, into the histogram or out of the
// window, in French and in English. Each state leaves a screenshot in tests/e2e/artifacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { CAMERA_TAGS, withExif } from '../fixtures/exifJpeg.mjs';
import { REPO, launch } from './harness.mjs';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');

// A photo whose position has no place name (nothing answers the test build's geocoding address):
// its location row shows the long coordinates.
const PHOTO_TAGS = {
  ...CAMERA_TAGS,
  GPSLatitudeRef: 'N', GPSLatitude: [[43, 1], [28, 1], [1764, 1000]],
  GPSLongitudeRef: 'E', GPSLongitude: [[11, 1], [53, 1], [7422, 1000]],
};

let folder;
let photo;

before(() => {
  folder = mkdtempSync(join(tmpdir(), 'varlo-visible-'));
  execFileSync('convert', ['-size', '300x200', 'gradient:orange-purple', join(folder, 'a-first.jpg')]);
  photo = join(folder, 'b-photo-with-a-rather-long-file-name-taken-on-holiday.jpg');
  execFileSync('convert', ['-seed', '7', '-size', '1600x1000', 'plasma:', '-quality', '85', photo]);
  writeFileSync(photo, withExif(readFileSync(photo), PHOTO_TAGS));
  execFileSync('convert', ['-size', '400x300', 'xc:gray', join(folder, 'c-last.png')]);
});

after(() => rmSync(folder, { recursive: true, force: true }));

async function withApp(locale, args, body) {
  const app = await launch({ locale, env: { LANGUAGE: locale }, args });
  try {
    return await body(app);
  } finally {
    await app.close();
  }
}

const FADING = ['.toolbar', '.nav-prev', '.nav-next'];

/** Computed opacity, visibility and opacity transition time of each fading element. */
const readLooks = (app) => app.exec(`return arguments[0].map((css) => {
  const element = document.querySelector(css);
  if (!element) return null;
  const style = getComputedStyle(element);
  const properties = style.transitionProperty.split(', ');
  const fade = style.transitionDuration.split(', ')[properties.findIndex((p) => p === 'opacity' || p === 'all')];
  return { opacity: Number(style.opacity), visibility: style.visibility, fade };
})`, [FADING]);

async function looksSettle(app, opacity, what) {
  return app.waitFor(async () => {
    const looks = await readLooks(app);
    return looks.every((look) => look && look.opacity === opacity && look.visibility === 'visible' && look.fade === '0.2s') ? looks : null;
  }, what, 3000);
}

/**
 * The photo is shown with its rows: its location row holds the coordinates. (The picture shown may
 * be a screen-sized one, so its file is told by the panel's file row, not by its pixel size.)
 */
const photoShown = (app) => app.waitFor(() => app.exec(`
  const img = document.querySelector('.main-image');
  const row = (key) => document.querySelector('.info-panel [data-row="' + key + '"] .info-value');
  return !!(img && img.complete && img.naturalWidth > 0 && row('file')?.textContent.trim() === arguments[0]
    && row('location') && document.querySelector('.histogram-canvas'));`, [basename(photo)]),
'the photo with its location and histogram', 15000);

/**
 * In the page: every shown text of the regions (one box per line of each text node, from its
 * Range) and every shown button of theirs, then what is wrong with them: a region that is there
 * but transparent or hidden, a box outside the window
 * or cut off by its region, two boxes that overlap (a text and the button holding it do not count),
 * a box over the histogram canvas, a button whose centre something else covers, a text of the
 * one-line regions on more than one line.
 */
const LAYOUT_PROBLEMS = `
  const [regions, oneLine] = arguments;
  const shown = (element) => element.checkVisibility({ opacityProperty: true, visibilityProperty: true });
  const boxes = [];
  const problems = [];
  for (const css of regions) {
    for (const region of document.querySelectorAll(css)) {
      if (!shown(region)) {
        problems.push(css + ' is there but not shown');
        continue;
      }
      const regionBox = region.getBoundingClientRect();
      const walker = document.createTreeWalker(region, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent.trim();
        if (!text || !shown(node.parentElement)) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        // A text cut short on purpose (with an ellipsis) shows only what its element's box holds.
        const parent = node.parentElement;
        const cut = getComputedStyle(parent).textOverflow === 'ellipsis' ? parent.getBoundingClientRect() : null;
        const lines = [...range.getClientRects()]
          .map((rect) => (cut ? DOMRect.fromRect({ x: rect.left, y: rect.top, width: Math.min(rect.right, cut.right) - rect.left, height: rect.height }) : rect))
          .filter((rect) => rect.width > 0 && rect.height > 0);
        for (const rect of lines) boxes.push({ what: css + ' "' + text + '"', element: parent, rect, regionBox });
        if (lines.length > 1 && oneLine.some((line) => parent.closest(line))) problems.push(css + ' "' + text + '" wraps');
      }
      for (const button of region.querySelectorAll('button')) {
        if (shown(button)) boxes.push({ what: css + ' button ' + (button.title || button.textContent.trim()), element: button, rect: button.getBoundingClientRect(), regionBox });
      }
      if (region.matches('button')) boxes.push({ what: css, element: region, rect: regionBox, regionBox });
    }
  }
  const SLACK = 1; // px: anti-aliased edges of neighbours may touch
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > SLACK
    && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > SLACK;
  const inside = (a, b) => a.left >= b.left - SLACK && a.top >= b.top - SLACK && a.right <= b.right + SLACK && a.bottom <= b.bottom + SLACK;
  const windowBox = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const canvas = document.querySelector('.histogram-canvas');
  const histogram = canvas && shown(canvas) ? canvas.getBoundingClientRect() : null;
  const covered = (element, rect) => !element.contains(document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2));
  boxes.forEach((box, i) => {
    if (box.element.matches('button') && covered(box.element, box.rect)) problems.push(box.what + ' is covered');
    if (!inside(box.rect, windowBox)) problems.push(box.what + ' lies outside the window');
    else if (!inside(box.rect, box.regionBox)) problems.push(box.what + ' is cut off by its region');
    if (histogram && overlap(box.rect, histogram)) problems.push(box.what + ' runs over the histogram');
    for (const other of boxes.slice(i + 1)) {
      if (box.element.contains(other.element) || other.element.contains(box.element)) continue;
      if (overlap(box.rect, other.rect)) problems.push(box.what + ' overlaps ' + other.what);
    }
  });
  return { problems, boxes: boxes.length };`;

async function assertClearLayout(app, regions, screenshot) {
  await app.screenshot(join(ARTIFACTS, screenshot));
  const { problems, boxes } = await app.exec(LAYOUT_PROBLEMS, [regions, ONE_LINE]);
  assert.ok(boxes > 0, `no text found in ${regions.join(', ')}`);
  assert.deepEqual(problems, [], `${screenshot}: ${problems.join('; ')}`);
}

/** Sets the window's size (it leaves the maximised state) and waits until the page has it. */
async function resizeWindow(app, width, height) {
  await app.wd('POST', `/session/${app.sessionId}/window/rect`, { width, height });
  await app.waitFor(() => app.exec('return innerWidth === arguments[0] && innerHeight === arguments[1]', [width, height]), `a ${width} × ${height} window`, 5000);
}

// Regions whose texts each stand on one line.
const ONE_LINE = ['.toolbar', '.slideshow-overlay', '.info-label'];
const VIEWER = ['.toolbar', '.info-panel', '.nav-btn', '.toggle-file-tree-btn'];
/** Waits until no transition runs (the panel, the sidebar and the toolbar move over 0.2 s). */
const settle = (app) => app.waitFor(
  () => app.exec('return document.getAnimations().every((animation) => !(animation instanceof CSSTransition))'),
  'the transitions to end', 3000,
);

test('the toolbar and the navigation buttons fade in while the pointer is over the window, out when it leaves', async () => {
  await withApp('en', [photo], async (app) => {
    await photoShown(app);
    await app.pointer.leave();
    await looksSettle(app, 0, 'everything transparent while the pointer is outside');
    await app.screenshot(join(ARTIFACTS, 'visible-pointer-outside.png'));

    await app.pointer.moveTo(640, 400);
    await looksSettle(app, 1, 'the toolbar and both buttons shown under the pointer');
    await assertClearLayout(app, ['.toolbar', '.nav-btn', '.toggle-file-tree-btn'], 'visible-pointer-inside.png');

    // The sidebar is part of the viewer's root container: over it everything stays shown.
    await app.pointer.click('.toggle-file-tree-btn');
    await app.waitFor(() => app.exec(`return document.querySelector('.file-tree-sidebar').getBoundingClientRect().width > 100`), 'the sidebar open', 3000);
    await app.pointer.moveOver('.file-tree-header');
    await looksSettle(app, 1, 'still shown over the sidebar');

    await app.pointer.leave();
    await looksSettle(app, 0, 'transparent again once the pointer has left');
  });
});

for (const locale of ['fr', 'en']) {
  test(`no text overlaps another, the histogram or the window's edge (${locale})`, async () => {
    await withApp(locale, [], async (app) => {
      await app.waitFor(() => app.exec(`return !!document.querySelector('.empty-state .btn-primary')`), 'the empty screen', 5000);
      await app.pointer.moveTo(640, 300);
      for (const [width, height] of [[1280, 781], [800, 600]]) {
        if (width !== 1280) await resizeWindow(app, width, height);
        await assertClearLayout(app, ['.empty-state', '.toggle-file-tree-btn'], `visible-${locale}-empty-${width}.png`);
      }
    });

    await withApp(locale, [photo], async (app) => {
      await photoShown(app);
      await app.pointer.click('.toolbar-btn[title^="Info"]');
      await app.waitFor(() => app.exec(`return getComputedStyle(document.querySelector('.info-panel')).opacity === '1'`), 'the panel shown', 3000);
      for (const [width, height] of [[1280, 781], [1024, 700], [800, 600]]) {
        if (width !== 1280) await resizeWindow(app, width, height);
        await app.pointer.moveTo(width / 2, height / 2);
        await settle(app);
        await assertClearLayout(app, VIEWER, `visible-${locale}-info-${width}.png`);
      }

      await app.pointer.click('.toggle-file-tree-btn');
      await settle(app);
      await assertClearLayout(app, VIEWER, `visible-${locale}-sidebar-800.png`);
      await resizeWindow(app, 1024, 700);
      await settle(app);
      await assertClearLayout(app, VIEWER, `visible-${locale}-sidebar-1024.png`);
      await app.pointer.click('.toggle-file-tree-btn');

      await app.pointer.click('.toolbar-btn[title^="Mosa"]');
      await app.waitFor(() => app.exec(`return !!document.querySelector('.mosaic-view')`), 'the mosaic', 3000);
      await settle(app);
      await assertClearLayout(app, [...VIEWER, '.mosaic-view'], `visible-${locale}-mosaic.png`);
      await app.pointer.click('.toolbar-btn[title^="Mosa"]');

      await app.pointer.click('.slideshow-btn');
      await app.waitFor(() => app.exec(`return !!document.querySelector('.slideshow-overlay')`), 'the slideshow overlay', 3000);
      await app.pointer.click('.slideshow-overlay .slideshow-btn'); // paused: the picture stays
      await settle(app);
      await assertClearLayout(app, [...VIEWER, '.slideshow-overlay'], `visible-${locale}-slideshow.png`);
      await app.pointer.click('.slideshow-overlay .slideshow-btn + .slideshow-btn');

      await app.pointer.click('.toolbar-right .toolbar-btn');
      await app.waitFor(() => app.exec(`return !!document.querySelector('.settings-modal')`), 'the settings dialog', 3000);
      await settle(app);
      await assertClearLayout(app, ['.settings-modal'], `visible-${locale}-settings.png`);
    });
  });
}

/**
 * In the page: where the picture lies against the area left to it (between the toolbar and the
 * main area's bottom: the thumbnail bar lies over the picture), the zoom the toolbar reads, and
 * which of its "1:1" and fit buttons is marked active.
 */
const PICTURE_PLACE = `
  const box = (css) => document.querySelector(css)?.getBoundingClientRect() ?? null;
  const main = box('.main-content');
  if (!document.querySelector('.main-image')?.complete) return null;
  const area = { left: main.left, right: main.right, top: box('.toolbar').bottom, bottom: main.bottom };
  const picture = box('.main-image');
  const active = (css) => document.querySelector(css).classList.contains('active');
  return {
    area,
    picture: picture && { left: picture.left, right: picture.right, top: picture.top, bottom: picture.bottom },
    zoomText: document.querySelector('.zoom-level').textContent.trim(),
    naturalActive: active('.toolbar .text-btn'),
    fitActive: active('.toolbar .text-btn + .toolbar-btn'),
    moving: document.getAnimations().length > 0,
  };`;

/**
 * What is wrong with the picture's place for a picture of natural size `natural` in `fitMode`:
 * it must lie wholly inside its area, at the zoom that mode gives (fitted to the area, or natural
 * size shrunk to it), read by the toolbar, with the button of that mode, and that one only, active.
 */
function picturePlaceProblems(place, natural, fitMode) {
  const { area, picture } = place;
  if (!picture) return ['no picture'];
  const fit = Math.min((area.right - area.left) / natural.width, (area.bottom - area.top) / natural.height);
  const zoom = fitMode ? fit : Math.min(1, fit);
  const SLACK = 1;
  const problems = [];
  if (picture.left < area.left - SLACK || picture.right > area.right + SLACK || picture.top < area.top - SLACK || picture.bottom > area.bottom + SLACK) {
    problems.push(`the picture ${JSON.stringify(picture)} lies outside its area ${JSON.stringify(area)}`);
  }
  if (Math.abs(picture.right - picture.left - natural.width * zoom) > 2) problems.push(`the picture is ${picture.right - picture.left} px wide, not ${natural.width * zoom}`);
  if (place.zoomText !== `${Math.round(zoom * 100)}%`) problems.push(`the toolbar reads ${place.zoomText}, not ${Math.round(zoom * 100)}%`);
  if (place.naturalActive === fitMode) problems.push(`the "1:1" button is ${place.naturalActive ? '' : 'not '}active`);
  if (place.fitActive !== fitMode) problems.push(`the fit button is ${place.fitActive ? '' : 'not '}active`);
  return problems;
}

async function assertPicturePlace(app, natural, fitMode, screenshot) {
  let problems = null;
  await app.waitFor(async () => {
    const place = await app.exec(PICTURE_PLACE);
    problems = !place ? ['no picture yet'] : place.moving ? ['still moving'] : picturePlaceProblems(place, natural, fitMode);
    return problems.length === 0;
  }, 'the picture placed', 5000).catch(() => {}); // the problems left then tell what is wrong
  await app.screenshot(join(ARTIFACTS, screenshot));
  assert.deepEqual(problems, [], screenshot);
}

/** The cells of the mosaic in view whose corners something else covers (the cells' rounding aside). */
const COVERED_CELLS = `
  const view = document.querySelector('.mosaic-view').getBoundingClientRect();
  const INSET = 8; // px: the rounded corner
  const problems = [];
  document.querySelectorAll('.mosaic-item').forEach((cell, index) => {
    const box = cell.getBoundingClientRect();
    if (box.bottom <= view.top || box.top >= view.bottom) return;
    const corners = [[box.left + INSET, box.top + INSET], [box.right - INSET, box.top + INSET],
      [box.left + INSET, Math.min(box.bottom, view.bottom) - INSET], [box.right - INSET, Math.min(box.bottom, view.bottom) - INSET]];
    for (const [x, y] of corners) {
      const hit = document.elementFromPoint(x, y);
      if (!cell.contains(hit)) problems.push('cell ' + index + ' at ' + Math.round(x) + ',' + Math.round(y) + ' is covered by ' + (hit?.closest('[class]')?.getAttribute('class') ?? 'nothing'));
    }
  });
  return problems;`;

test('the picture fits the area under the toolbar, and the zoom buttons mark the mode it is shown in', async () => {
  const first = join(folder, 'a-first.jpg');
  await withApp('en', [first], async (app) => {
    await app.pointer.moveTo(640, 300);
    // Natural size (the default mode): the small picture as it is, the large one shrunk to the area.
    await assertPicturePlace(app, { width: 300, height: 200 }, false, 'visible-natural-small.png');
    await app.pointer.click('.toolbar .text-btn + .toolbar-btn');
    await assertPicturePlace(app, { width: 300, height: 200 }, true, 'visible-fit-small.png');
    await app.pointer.click('.toolbar .text-btn');
    await assertPicturePlace(app, { width: 300, height: 200 }, false, 'visible-natural-small-again.png');

    await app.pointer.click('.nav-next');
    await assertPicturePlace(app, { width: 1600, height: 1000 }, false, 'visible-natural-large.png');
    await app.pointer.click('.toolbar .text-btn + .toolbar-btn');
    await assertPicturePlace(app, { width: 1600, height: 1000 }, true, 'visible-fit-large.png');

    // The thumbnail bar lies over the picture: hiding it leaves the fit as it was.
    await app.pointer.click('.toolbar-btn[title^="Thumbnails"]');
    await app.waitFor(() => app.exec(`return !document.querySelector('.thumbnails-bar')`), 'the bar hidden', 3000);
    await app.pointer.click('.toolbar .text-btn + .toolbar-btn');
    await assertPicturePlace(app, { width: 1600, height: 1000 }, true, 'visible-fit-large-no-bar.png');
    await app.pointer.click('.toolbar .text-btn');
  });
});

test('no button covers a cell of the mosaic', async () => {
  await withApp('en', [photo], async (app) => {
    await app.waitFor(() => app.exec(`return !!document.querySelector('.main-image')?.complete`), 'the photo', 15000);
    await app.pointer.moveTo(640, 300);
    await app.pointer.click('.toolbar-btn[title^="Mosa"]');
    await app.waitFor(() => app.exec(`return document.querySelectorAll('.mosaic-item').length === 3`), 'the mosaic', 3000);
    await app.pointer.moveTo(640, 700); // under the cells: none of them grows under the pointer
    await settle(app);
    await app.screenshot(join(ARTIFACTS, 'visible-mosaic-cells.png'));
    assert.deepEqual(await app.exec(COVERED_CELLS), []);
  });
});

/** Presses the left button over the middle of `css`, moves by (dx, dy) in two steps and lets go, as a user drags. */
async function dragBy(app, css, dx, dy) {
  const [x, y] = await app.pointer.moveOver(css);
  execFileSync('xdotool', ['mousedown', '1']);
  await app.pointer.moveTo(x + dx / 2, y + dy / 2);
  await app.pointer.moveTo(x + dx, y + dy);
  execFileSync('xdotool', ['mouseup', '1']);
}

const paneSizes = (app) => app.exec(`return {
  sidebar: Math.round(document.querySelector('.file-tree-sidebar').getBoundingClientRect().width),
  bar: Math.round(document.querySelector('.thumbnails-bar').getBoundingClientRect().height),
  storedWidth: localStorage.getItem('varlo-fileTreeWidth'),
  storedHeight: localStorage.getItem('varlo-thumbnailsHeight'),
}`);

test('dragging the sidebar\'s edge and the thumbnail bar\'s top resizes them within their bounds, and stores the sizes', async () => {
  await withApp('en', [photo], async (app) => {
    await photoShown(app);
    await app.pointer.click('.toggle-file-tree-btn');
    await settle(app);
    const before = await paneSizes(app);
    // [handle, move, what to read, what it becomes]: widths stay within 200-500 px, heights 60-300 px.
    const drags = [
      ['.sidebar-resize-handle', [120, 0], 'sidebar', before.sidebar + 120],
      ['.sidebar-resize-handle', [400, 0], 'storedWidth', '500'],
      ['.thumbnails-resize-handle', [0, -80], 'bar', before.bar + 80],
      ['.thumbnails-resize-handle', [0, -400], 'storedHeight', '300'],
    ];
    const near = (value, wanted) => (typeof wanted === 'number' ? Math.abs(value - wanted) <= 3 : value === wanted);
    for (const [handle, [dx, dy], what, wanted] of drags) {
      await dragBy(app, handle, dx, dy);
      const reached = await app.waitFor(async () => {
        const sizes = await paneSizes(app);
        return near(sizes[what], wanted) ? sizes : null;
      }, `${handle} dragged by ${dx}, ${dy} to give ${what} ${wanted}`, 3000);
      // Once the button is up, moving the pointer resizes nothing.
      await app.pointer.moveTo(640, 300);
      await settle(app);
      assert.deepEqual(await paneSizes(app), reached, `${handle}: nothing resized after the release`);
    }
    await assertClearLayout(app, ['.toolbar', '.nav-btn', '.toggle-file-tree-btn', '.file-tree-sidebar'], 'visible-resized-panes.png');
  });
});

/** The tree button's look as drawn: its colours, corners and the drawing of its icon. */
const TREE_BUTTON_LOOK = `
  const button = document.querySelector('.toggle-file-tree-btn');
  const style = getComputedStyle(button);
  const icon = button.querySelector('svg');
  return { background: style.backgroundColor, colour: style.color, radius: style.borderRadius,
           size: [button.offsetWidth, button.offsetHeight], icon: [icon.getAttribute('width'), icon.getAttribute('height')],
           paths: [...icon.querySelectorAll('path')].map((path) => path.getAttribute('d')),
           pressed: button.getAttribute('aria-pressed') };`;

test('the tree button at rest, under the real pointer and with the sidebar shown', async () => {
  await withApp('en', [photo], async (app) => {
    await photoShown(app);
    const looks = async (pressed, background, colour, screenshot) => {
      await settle(app);
      await app.screenshot(join(ARTIFACTS, screenshot));
      const look = await app.exec(TREE_BUTTON_LOOK);
      assert.deepEqual({ ...look, paths: undefined }, {
        background, colour, radius: '6px', size: [36, 36], icon: ['20', '20'], paths: undefined, pressed: String(pressed),
      }, screenshot);
      assert.deepEqual(look.paths, ['M3 7v10a2 2 0 002 2h14a2 2 0 002-2V9a2 2 0 00-2-2h-6l-2-2H5a2 2 0 00-2 2z', 'M9 12h6M9 16h6']);
    };
    await app.pointer.moveTo(640, 400);
    await looks(false, 'rgba(0, 0, 0, 0.5)', 'rgb(136, 136, 136)', 'tree-button-rest.png');
    await app.pointer.moveOver('.toggle-file-tree-btn');
    await looks(false, 'rgba(0, 0, 0, 0.7)', 'rgb(255, 255, 255)', 'tree-button-hover.png');
    await app.pointer.click('.toggle-file-tree-btn');
    await app.waitFor(() => app.exec(`return document.querySelector('.file-tree-sidebar').getBoundingClientRect().width > 100`), 'the sidebar open', 3000);
    await looks(true, 'rgba(59, 130, 246, 0.5)', 'rgb(255, 255, 255)', 'tree-button-active-hover.png');
    await app.pointer.moveTo(900, 400);
    await looks(true, 'rgba(59, 130, 246, 0.5)', 'rgb(255, 255, 255)', 'tree-button-active.png');
  });
});
