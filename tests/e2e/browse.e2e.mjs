// Folder browsing in the real window: the folder tree without hidden folders, loading a folder with
// a click, revealing the folder of a file opened from the command line, the quick-access list
// kept across a restart in the order the user dragged it into, and the focus order and names that
// keyboard and screen-reader users meet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO, pause } from './harness.mjs';
import { withApp, withTemporaryHome } from './homes.mjs';

/** A small JPEG of `width` x 120 at `path` (its width tells the picture apart on screen). */
function jpeg(path, width) {
  mkdirSync(join(path, '..'), { recursive: true });
  execFileSync('convert', ['-size', `${width}x120`, 'gradient:teal-navy', '-quality', '85', path]);
}

/**
 * Fills a home folder with visible folders, a folder listed in .hidden, a dot folder, a file, a
 * link to a folder and a broken link.
 */
function fillHome(home) {
  for (const name of ['Albums', 'Documents', 'Secret', '.private', 'Pictures/2024/trip/day1']) mkdirSync(join(home, name), { recursive: true });
  writeFileSync(join(home, '.hidden'), 'Secret\n');
  writeFileSync(join(home, 'notes.txt'), 'not a folder');
  symlinkSync(join(home, 'Documents'), join(home, 'Linked'));
  symlinkSync(join(home, 'nowhere'), join(home, 'Broken'));
  jpeg(join(home, 'Albums', 'a.jpg'), 210);
  jpeg(join(home, 'Albums', 'b.jpg'), 220);
  jpeg(join(home, 'Pictures/2024/trip/day1', 'beach.jpg'), 230);
}

/** Runs `body` with a fresh home of the layout above, removed afterwards. */
const withHome = (body) =>
  withTemporaryHome('varlo-browse-', (home) => {
    fillHome(home);
    return body(home);
  });

/** The tree's rows as shown: name, depth (nesting of `tree-children`), current and selected marks. */
const READ_TREE = `
  const rows = [...document.querySelectorAll('.file-tree-content .tree-item')];
  return rows.map((row) => {
    let depth = 0;
    for (let e = row.parentElement; e && !e.classList.contains('file-tree-content'); e = e.parentElement) {
      if (e.classList.contains('tree-children')) depth += 1;
    }
    return { name: row.querySelector('.tree-item-name').textContent, depth,
             current: row.classList.contains('current'), selected: row.classList.contains('selected') };
  });`;

const READ_PICTURE_WIDTH = `
  const img = document.querySelector('.main-image');
  return img && img.complete ? img.naturalWidth : null;`;

const quickAccessNames = (app) => app.exec(`return [...document.querySelectorAll('.quick-access-item')].map((row) => row.querySelector('.quick-access-name').textContent)`);

/** Real mouse input at viewport points: [{ move: [x, y] } | { down: button } | { up: button } | { pause: ms }]. */
async function mouse(app, steps) {
  const actions = steps.map((step) => {
    if (step.move) return { type: 'pointerMove', origin: 'viewport', x: Math.round(step.move[0]), y: Math.round(step.move[1]), duration: step.duration ?? 0 };
    if ('down' in step) return { type: 'pointerDown', button: step.down };
    if ('up' in step) return { type: 'pointerUp', button: step.up };
    return { type: 'pause', duration: step.pause };
  });
  await app.wd('POST', `/session/${app.sessionId}/actions`, {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  await app.wd('DELETE', `/session/${app.sessionId}/actions`);
}

const centreOf = (app, css, index = 0) =>
  app.exec(`const box = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();
            return [box.left + box.width / 2, box.top + box.height / 2, box.height];`, [css, index]);

async function openSidebar(app) {
  await app.click('.toggle-file-tree-btn');
  await app.waitFor(() => app.exec(`return document.querySelector('.file-tree-sidebar.visible .file-tree-content') !== null`), 'the sidebar');
}

test('the tree lists the home folder\'s subfolders without hidden ones, and a click loads a folder', () => withHome((home) =>
  withApp(home, {}, async (app) => {
    await openSidebar(app);
    const root = await app.exec(READ_TREE);
    assert.deepEqual(root, [{ name: app.home.split('/').at(-1), depth: 0, current: false, selected: false }]);

    await app.click('.file-tree-root > .tree-item');
    const rows = await app.waitFor(async () => {
      const shown = await app.exec(READ_TREE);
      return shown.length > 1 ? shown : null;
    }, 'the root expanded');
    assert.deepEqual(rows.map((row) => [row.name, row.depth]), [
      [app.home.split('/').at(-1), 0], ['Albums', 1], ['Documents', 1], ['Linked', 1], ['Pictures', 1],
    ]);
    assert.equal(rows[0].selected, true);
    assert.equal(await app.exec('return document.querySelector(".main-image")'), null, 'the root row loads nothing');

    await app.click('.file-tree-content .tree-children .tree-item:nth-child(1)');
    assert.equal(await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the first image of Albums', 10000), 210);
    const after = await app.exec(READ_TREE);
    assert.deepEqual(after.find((row) => row.name === 'Albums'), { name: 'Albums', depth: 1, current: true, selected: true });

    // The keys act on the tree and not on the viewer: ArrowDown moves the selection (it does not
    // zoom), ArrowRight expands the selected folder (it does not show the next picture).
    const zoomOf = () => app.exec(`return document.querySelector('.main-image').getBoundingClientRect().width`);
    // The picture's size animates after its fit: read it once it has stopped changing.
    let lastWidth = null;
    const zoomBefore = await app.waitFor(async () => {
      const width = await zoomOf();
      const settled = width === lastWidth;
      lastWidth = width;
      await pause(150);
      return settled ? width : null;
    }, 'the picture to settle');
    await app.pressKey('ArrowDown');
    await app.waitFor(async () => (await app.exec(READ_TREE)).find((row) => row.name === 'Documents').selected, 'Documents selected');
    await app.pressKey('ArrowRight');
    await pause(500);
    assert.equal(await app.exec(READ_PICTURE_WIDTH), 210, 'still the first picture');
    assert.equal(await zoomOf(), zoomBefore, 'not zoomed');
  })));

test('a file deep below home opened from the command line reveals its folder in the tree', () => withHome((home) =>
  withApp(home, { args: [join(home, 'Pictures/2024/trip/day1/beach.jpg')] }, async (app) => {
    assert.equal(await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the opened file', 10000), 230);
    await openSidebar(app);
    const rows = await app.waitFor(async () => {
      const shown = await app.exec(READ_TREE);
      return shown.some((row) => row.current) ? shown : null;
    }, 'the current folder\'s row');
    const chain = rows.filter((row) => ['Pictures', '2024', 'trip', 'day1'].includes(row.name));
    assert.deepEqual(chain.map((row) => [row.name, row.depth, row.current]), [
      ['Pictures', 1, false], ['2024', 2, false], ['trip', 3, false], ['day1', 4, true],
    ]);
    await app.waitFor(() => app.exec(`
      const content = document.querySelector('.file-tree-content').getBoundingClientRect();
      const row = document.querySelector('.file-tree-content .tree-item.current').getBoundingClientRect();
      return row.top >= content.top && row.bottom <= content.bottom;`), 'the current row in view');
  })));

test('a folder added to quick access from the tree keeps its place across a restart', () => withHome(async (home) => {
  const homeName = home.split('/').at(-1);
  const defaults = [homeName, 'Bureau', 'Documents', 'Images', 'Téléchargements', 'Computer'];
  await withApp(home, {}, async (first) => {
    await openSidebar(first);
    assert.deepEqual(await first.waitFor(async () => {
      const names = await quickAccessNames(first);
      return names.length === 6 ? names : null;
    }, 'the six defaults'), defaults);
    assert.equal(await first.exec('return localStorage.getItem("varlo-quickAccess")'), null);

    await first.click('.file-tree-root > .tree-item');
    await first.waitFor(async () => (await first.exec(READ_TREE)).length > 1, 'the root expanded');
    // Right click on Albums, then the menu's button.
    const [x, y] = await centreOf(first, '.file-tree-content .tree-children .tree-item', 0);
    await mouse(first, [{ move: [x, y] }, { down: 2 }, { up: 2 }]);
    await first.waitFor(() => first.exec('return document.querySelectorAll("body > .context-menu").length === 1'), 'the context menu');
    assert.equal(await first.text('.context-menu button'), 'Ajouter aux accès rapides');
    await first.click('.context-menu button');
    await first.waitFor(() => first.exec('return document.querySelector(".context-menu") === null'), 'the menu closed');
    assert.deepEqual(await quickAccessNames(first), [...defaults, 'Albums']);

    // Drag Albums above the second entry: the order changes and no folder is loaded.
    // Only this home's loads: the debug log is shared by every run on the machine.
    const folderLoads = () => first.debugLogSince().filter((line) => line.includes(`readDir: ${home}`)).length;
    // (The driver's right click also delivers a left click to the row, which loads Albums: let
    // that load finish first.)
    let loadsBefore = -1;
    await first.waitFor(async () => {
      const seen = folderLoads();
      await pause(700);
      loadsBefore = folderLoads();
      return seen === loadsBefore;
    }, 'the folder loads to settle', 10000);
    const [ax, ay] = await centreOf(first, '.quick-access-item', 6);
    const [, by, height] = await centreOf(first, '.quick-access-item', 1);
    await mouse(first, [
      { move: [ax, ay] }, { down: 0 }, { move: [ax, ay - 5], duration: 50 },
      { move: [ax, by - height / 4], duration: 100 }, { pause: 50 }, { up: 0 },
    ]);
    const reordered = [homeName, 'Albums', 'Bureau', 'Documents', 'Images', 'Téléchargements', 'Computer'];
    assert.deepEqual(await first.waitFor(async () => {
      const names = await quickAccessNames(first);
      return names[1] === 'Albums' ? names : null;
    }, 'the new order'), reordered);
    await pause(300);
    assert.equal(folderLoads(), loadsBefore, 'the drag loads nothing');
  });
  await withApp(home, {}, async (second) => {
    await openSidebar(second);
    assert.deepEqual(await second.waitFor(async () => {
      const names = await quickAccessNames(second);
      return names.length === 7 ? names : null;
    }, 'the stored list'), [homeName, 'Albums', 'Bureau', 'Documents', 'Images', 'Téléchargements', 'Computer']);
    // A plain click on the entry loads the folder and marks it in the tree.
    await second.click('.quick-access-item:nth-child(2)');
    assert.equal(await second.waitFor(() => second.exec(READ_PICTURE_WIDTH), 'Albums loaded', 10000), 210);
    await second.waitFor(async () => (await second.exec(READ_TREE)).find((row) => row.name === 'Albums')?.current, 'Albums current');
  });
}));

/** The element that has the keyboard focus: its class, title, whether it is shown and whether it lies in the sidebar. */
const FOCUSED = `
  const element = document.activeElement;
  if (!element || element === document.body) return null;
  const box = element.getBoundingClientRect();
  return { what: element.className + (element.title ? ' "' + element.title + '"' : ''),
           shown: box.width > 0 && box.height > 0 && element.checkVisibility({ opacityProperty: true, visibilityProperty: true }),
           inSidebar: !!element.closest('.file-tree-sidebar') };`;

async function tabStops(app, count) {
  await app.exec('document.activeElement?.blur()');
  const stops = [];
  for (let i = 0; i < count; i += 1) {
    await app.pressKey('Tab');
    stops.push(await app.exec(FOCUSED));
  }
  return stops;
}

test('Tab goes only through what is shown, the modes tell whether they are on, and each remove button names its entry', () => withHome((home) =>
  withApp(home, { args: [join(home, 'Albums', 'a.jpg')] }, async (app) => {
    await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the picture', 10000);
    const pressed = (css) => app.exec(`return document.querySelector(arguments[0]).getAttribute('aria-pressed')`, [css]);

    // The hidden sidebar holds no stop: the first Tab reaches the tree button, then the toolbar.
    const hidden = await tabStops(app, 8);
    assert.deepEqual(hidden.filter((stop) => !stop?.shown || stop.inSidebar), [], JSON.stringify(hidden));
    assert.match(hidden[0].what, /toggle-file-tree-btn "File tree \(T\)"/);
    assert.match(hidden[1].what, /toolbar-btn "Open image \(Ctrl\+O\)"/);
    assert.equal(await app.exec('return document.querySelector(".file-tree-sidebar").inert'), true);
    await app.screenshot(join(REPO, 'tests', 'e2e', 'artifacts', 'focus-hidden-sidebar.png'));

    assert.equal(await pressed('.toolbar-btn[title^="Thumbnails"]'), 'true');
    assert.equal(await pressed('.toggle-file-tree-btn'), 'false');
    assert.equal(await app.exec(`return document.querySelector('.toolbar-btn[title^="Open image"]').hasAttribute('aria-pressed')`), false);
    await app.pressKey('m');
    await app.waitFor(async () => (await pressed('.toolbar-btn[title^="Thumbnails"]')) === 'false', 'the bar off, told as not pressed');

    // Shown, the sidebar comes first in the order, and every stop of it is shown.
    await app.pressKey('t');
    await app.waitFor(async () => (await pressed('.toggle-file-tree-btn')) === 'true', 'the tree button pressed');
    const shown = await tabStops(app, 4);
    assert.deepEqual(shown.map((stop) => [stop.shown, stop.inSidebar]), [[true, true], [true, true], [true, true], [true, true]]);
    assert.match(shown[0].what, /file-tree-btn "Choose root folder"/);
    assert.match(shown[2].what, /file-tree-content/);

    const labels = [];
    for (const id of await app.wd('POST', `/session/${app.sessionId}/elements`, { using: 'css selector', value: '.quick-access-remove' })) {
      labels.push(await app.wd('GET', `/session/${app.sessionId}/element/${Object.values(id)[0]}/computedlabel`));
    }
    const homeName = home.split('/').at(-1);
    assert.deepEqual(labels, [homeName, 'Bureau', 'Documents', 'Images', 'Téléchargements', 'Computer']
      .map((name) => `Remove ${name} from quick access`));
  })));
