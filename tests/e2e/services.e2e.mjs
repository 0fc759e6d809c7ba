// The shell's services as the page reaches them in the real window: the file system within the
// access policy, the open dialog (a real GTK dialog, driven by keys), the dialogs' titles and the
// page's confirmation over the window, fullscreen and restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO, findWindow, launch, pause, waitFor } from './harness.mjs';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');


// The binary route as the page uses it: raw bytes out, raw bytes in.
const BINARY_CALL = `
  const [cmd, args, body, done] = arguments;
  window.__varloChannel.fetch('varlo://localhost/ipc/' + encodeURIComponent(cmd) + '?args=' + encodeURIComponent(JSON.stringify(args)),
        { method: 'POST', body: new Uint8Array(body ?? []) })
    .then(async (r) => r.ok ? done({ bytes: [...new Uint8Array(await r.arrayBuffer())] }) : done({ failure: await r.text() }))
    .catch((e) => done({ failure: String(e) }));`;

async function binary(app, cmd, args, body) {
  const answer = await app.execAsync(BINARY_CALL, [cmd, args, body]);
  if ('failure' in answer) throw new Error(answer.failure);
  return answer.bytes;
}

// The web process's file reader as the page uses it: the bytes, or the error text.
const READER_CALL = `
  const [path, maxBytes, done] = arguments;
  window.varloFiles.read(path, maxBytes ?? undefined)
    .then((bytes) => done({ bytes: [...bytes], typed: bytes instanceof Uint8Array }), (e) => done({ failure: e.message }));`;

async function readThroughReader(app, path, maxBytes) {
  const answer = await app.execAsync(READER_CALL, [path, maxBytes ?? null]);
  if ('failure' in answer) throw new Error(answer.failure);
  assert.equal(answer.typed, true);
  return answer.bytes;
}

const listing = async (app, path) => JSON.parse(await app.invoke('plugin:fs|read_dir', { path }));

async function refusal(promise) {
  try {
    await promise;
  } catch (error) {
    return error.message;
  }
  return 'allowed';
}

// Runs an X tool against the display of the tests.
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

// The program's dialog windows on the screen (not its main window, nor a tooltip).
function dialogWindows(app) {
  let ids;
  try {
    ids = xdotool('search', '--onlyvisible', '--pid', String(app.pid), '--name', '.').split('\n');
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  return ids.filter((id) => execFileSync('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], { encoding: 'utf8' })
    .includes('_NET_WM_WINDOW_TYPE_DIALOG'));
}

// The open dialog's window, once it is shown and mapped.
async function dialogWindow(app) {
  return waitFor(() => dialogWindows(app)[0], 'the open dialog', 10000);
}

// Real key presses into the dialog (GTK ignores keys sent to a window by XSendEvent).
async function pressInDialog(app, ...keys) {
  const id = await dialogWindow(app);
  await pause(300); // the chooser takes keys once it has settled
  xdotool('windowactivate', '--sync', id);
  xdotool('windowfocus', '--sync', id);
  for (const key of keys) {
    if (key.startsWith('type:')) xdotool('type', '--delay', '5', key.slice(5));
    else xdotool('key', key);
    await pause(200);
  }
}

// Types a path into the GTK file chooser's location field and accepts it: a file with one Return;
// a folder may take more (the first one completes the name, the next one enters the folder).
async function choose(app, path) {
  await pressInDialog(app, 'ctrl+l', `type:${path}`);
  for (let i = 0; i < 4 && (await dialogOpen(app)); i++) {
    xdotool('key', 'Return');
    await pause(500);
  }
}

async function dialogOpen(app) {
  return dialogWindows(app).length > 0;
}

// A dialog's title and the window it stands over, as the X server has them.
function dialogPlace(id) {
  const props = execFileSync('xprop', ['-id', id, '_NET_WM_NAME', 'WM_TRANSIENT_FOR'], { encoding: 'utf8' });
  const over = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props)?.[1];
  return { title: /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(props)?.[1], over: over && String(Number(over)) };
}

describe('services of the shell', () => {
  let app;
  let cache;
  before(async () => {
    // The file chooser starts in the working folder rather than in "Recent", where typing a
    // folder's path does not choose it.
    const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-services-'));
    mkdirSync(join(home, '.config', 'glib-2.0', 'settings'), { recursive: true });
    writeFileSync(join(home, '.config', 'glib-2.0', 'settings', 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
    app = await launch({ home, env: { GSETTINGS_BACKEND: 'keyfile' } });
    cache = join(app.cacheDir, 'com.varlo.viewer', 'e2e-check');
    mkdirSync(join(app.home, 'Pictures'), { recursive: true });
    writeFileSync(join(app.home, 'Pictures', 'a.jpg'), 'not really a jpeg');
    mkdirSync(join(app.home, '.secret'), { recursive: true });
    writeFileSync(join(app.home, '.secret', 'hidden.jpg'), 'hidden bytes');
    writeFileSync(join(app.home, '.secret', 'other.jpg'), 'other bytes');
    symlinkSync(join(app.home, '.secret', 'hidden.jpg'), join(app.home, 'Pictures', 'link.jpg'));
  });
  after(async () => {
    await app?.close();
    if (app) rmSync(app.home, { recursive: true, force: true });
  });

  test('the page writes, tests, lists and reads back under the cache folder', async () => {
    const bytes = Array.from({ length: 256 }, (_, i) => i);
    const file = join(cache, 'thumb_v2_1.jpg');
    assert.equal(await app.invoke('plugin:path|resolve_directory', { directory: 'cache' }), app.cacheDir);
    assert.equal(await app.invoke('plugin:fs|exists', { path: cache }), false);
    assert.equal(await app.invoke('plugin:fs|mkdir', { path: cache, options: { recursive: true } }), null);
    assert.equal(await app.invoke('plugin:fs|exists', { path: cache }), true);
    assert.deepEqual(await binary(app, 'plugin:fs|write_file', { path: file }, bytes), [...Buffer.from('null')]);
    assert.deepEqual([...readFileSync(file)], bytes);
    assert.equal(await app.invoke('plugin:fs|exists', { path: file }), true);
    assert.deepEqual(await listing(app, cache),
      [{ name: 'thumb_v2_1.jpg', isDirectory: false, isFile: true, isSymlink: false }]);
    assert.deepEqual(await binary(app, 'plugin:fs|read_file', { path: file }), bytes);
    assert.deepEqual(await binary(app, 'plugin:fs|read_file', { path: file, options: { maxBytes: 3 } }), [0, 1, 2]);
  });

  test('the main frame reads files through the file reader, within the same policy', async () => {
    const file = join(app.home, 'Pictures', 'reader.bin');
    const bytes = Array.from({ length: 300000 }, (_, i) => (i * 31) % 256);
    writeFileSync(file, Buffer.from(bytes));
    assert.deepEqual(await readThroughReader(app, file), bytes);
    assert.deepEqual(await readThroughReader(app, file, 5), bytes.slice(0, 5));
    assert.deepEqual(await readThroughReader(app, file, 0), []);
    assert.deepEqual(await readThroughReader(app, join(app.home, 'Pictures', 'a.jpg'), 1e6), [...Buffer.from('not really a jpeg')]);
    // A head comes with the whole file's size.
    assert.deepEqual(await app.execAsync(`
      const [path, done] = arguments;
      window.varloFiles.readHead(path, 7).then(({ bytes, size }) => done({ bytes: [...bytes], size }), (e) => done(e.message));`,
    [file]), { bytes: bytes.slice(0, 7), size: bytes.length });
    // Refused exactly as on the binary route, with the same texts.
    for (const path of [join(app.home, '.secret', 'hidden.jpg'), join(app.home, 'Pictures', 'link.jpg'),
      join(app.home, 'Pictures', 'missing.jpg'), join(app.home, 'Pictures')]) {
      const viaRoute = await refusal(binary(app, 'plugin:fs|read_file', { path }));
      assert.notEqual(viaRoute, 'allowed');
      assert.equal(await refusal(readThroughReader(app, path)), viaRoute);
    }
    assert.equal(await refusal(readThroughReader(app, file, -1)), 'argument "maxBytes" must be a whole number from 0 up');
    assert.equal(await refusal(readThroughReader(app, 7)), 'argument "path" must be a string');
  });

  test('no sub-frame gets the file reader, not even one showing the application\'s own page', async () => {
    // (Frames of other addresses, srcdoc ones included, are never loaded: the view stays on its origin.)
    const frames = await app.execAsync(`
      const done = arguments[0];
      const own = document.createElement('iframe');
      own.src = 'varlo://localhost/index.html';
      const blank = document.createElement('iframe');
      own.addEventListener('load', () => {
        const answer = {
          ownUrl: own.contentWindow.location.href,
          own: typeof own.contentWindow.varloFiles,
          blank: typeof blank.contentWindow.varloFiles,
          main: typeof window.varloFiles,
        };
        own.remove();
        blank.remove();
        done(answer);
      });
      document.body.append(blank, own);`);
    assert.deepEqual(frames, { ownUrl: 'varlo://localhost/index.html', own: 'undefined', blank: 'undefined', main: 'object' });
  });

  test('calls outside the policy fail with their exact texts', async () => {
    const cases = [
      [() => binary(app, 'plugin:fs|write_file', { path: join(app.home, 'Pictures', 'out.jpg') }, [1]),
        `forbidden path: ${join(app.home, 'Pictures', 'out.jpg')}`],
      [() => app.invoke('plugin:fs|mkdir', { path: `${app.cacheDir}/../escape`, options: { recursive: true } }),
        `forbidden path: ${app.cacheDir}/../escape`],
      [() => binary(app, 'plugin:fs|read_file', { path: join(app.home, '.secret', 'hidden.jpg') }),
        `forbidden path: ${join(app.home, '.secret', 'hidden.jpg')}`],
      [() => binary(app, 'plugin:fs|read_file', { path: join(app.home, 'Pictures', 'link.jpg') }),
        `forbidden path: ${join(app.home, 'Pictures', 'link.jpg')}`],
      [() => listing(app, join(app.home, '.secret')),
        `forbidden path: ${join(app.home, '.secret')}`],
      [() => app.invoke('plugin:fs|remove', { path: join(app.home, 'Pictures', 'a.jpg') }),
        'Command plugin:fs|remove not allowed by ACL'],
      [() => app.invoke('plugin:log|log', { message: 'x' }), 'Command plugin:log|log not allowed by ACL'],
      [() => app.invoke('plugin:FS|exists', { path: '/' }), 'Command plugin:FS|exists not allowed by ACL'],
      [() => app.invoke('plugin:window|close'), 'Command plugin:window|close not allowed by ACL'],
      [() => app.invoke('plugin:fs|exists', { path: 3 }), 'argument "path" must be a string'],
    ];
    for (const [call, text] of cases) assert.equal(await refusal(call()), text);
    assert.equal(readFileSync(join(app.home, 'Pictures', 'a.jpg'), 'utf8'), 'not really a jpeg');
    assert.deepEqual(await binary(app, 'plugin:fs|read_file', { path: join(app.home, 'Pictures', 'a.jpg') }),
      [...Buffer.from('not really a jpeg')]);
  });

  test('the open dialog answers the picked file, which becomes readable; its hidden folder stays closed', async () => {
    const picked = join(app.home, '.secret', 'hidden.jpg');
    const answer = app.invoke('plugin:dialog|open', {
      options: { multiple: false, directory: false, filters: [{ name: 'Images', extensions: ['jpg', 'png'] }] },
    });
    await choose(app, picked);
    assert.equal(await answer, picked);
    assert.deepEqual(await binary(app, 'plugin:fs|read_file', { path: picked }), [...Buffer.from('hidden bytes')]);
    assert.deepEqual(await readThroughReader(app, picked), [...Buffer.from('hidden bytes')]);
    assert.equal(await refusal(listing(app, join(app.home, '.secret'))),
      `forbidden path: ${join(app.home, '.secret')}`);
    assert.equal(await refusal(binary(app, 'plugin:fs|read_file', { path: join(app.home, '.secret', 'other.jpg') })),
      `forbidden path: ${join(app.home, '.secret', 'other.jpg')}`);
  });

  test('a picked folder is listed; a cancelled dialog answers null', async () => {
    const folder = join(app.home, '.secret');
    const answer = app.invoke('plugin:dialog|open', { options: { directory: true } });
    await choose(app, folder);
    assert.equal(await answer, folder);
    const names = (await listing(app, folder)).map((e) => e.name).sort();
    assert.deepEqual(names, ['hidden.jpg', 'other.jpg']);

    const cancelled = app.invoke('plugin:dialog|open', { options: { directory: true } });
    await pressInDialog(app, 'Escape');
    assert.equal(await cancelled, null);
  });

  test('fullscreen set by the page is the real window state, read back and announced', async () => {
    await app.recordEvents('window-fullscreen');
    for (const value of [true, false]) {
      assert.equal(await app.invoke('plugin:window|set_fullscreen', { value }), null);
      await waitFor(() => app.windowState().fullscreen === value, `the window manager to show fullscreen ${value}`);
      await waitFor(async () => (await app.invoke('plugin:window|is_fullscreen')) === value, `is_fullscreen ${value}`);
    }
    await waitFor(async () => (await app.recordedEvents('window-fullscreen')).length >= 2, 'both announcements');
    assert.deepEqual(await app.recordedEvents('window-fullscreen'), [true, false]);
    assert.equal(await refusal(app.invoke('plugin:window|set_fullscreen', {})), 'missing argument "value"');
  });

  test('app information comes from the build', async () => {
    assert.equal(await app.invoke('plugin:app|name'), 'Varlo Viewer');
    assert.equal(await app.invoke('plugin:app|identifier'), 'com.varlo.viewer');
    assert.match(await app.invoke('plugin:app|version'), /^\d+\.\d+\.\d+/);
  });
});

describe('dialogs over the window', () => {
  for (const [locale, imageTitle, folderTitle] of [['en', 'Open Image', 'Open Folder'], ['fr', 'Ouvrir une image', 'Ouvrir un dossier']]) {
    test(`the open dialogs are titled in the interface's language (${locale})`, async () => {
      const app = await launch({ locale, env: { LANGUAGE: locale } });
      try {
        for (const [button, title, name] of [['.empty-state .btn-primary', imageTitle, 'image'], ['.empty-state .btn-secondary', folderTitle, 'folder']]) {
          await app.click(button);
          const id = await dialogWindow(app);
          assert.deepEqual(dialogPlace(id), { title, over: app.window() });
          await pause(500); // drawn
          mkdirSync(ARTIFACTS, { recursive: true });
          execFileSync('import', ['-window', 'root', join(ARTIFACTS, `dialog-open-${name}-${locale}.png`)]);
          await pressInDialog(app, 'Escape');
          await waitFor(async () => !(await dialogOpen(app)), 'the dialog to close');
        }
      } finally {
        await app.close();
      }
    });
  }

  test('removing a quick-access entry asks first, in a dialog over the window titled with the program\'s name', async () => {
    const app = await launch();
    // Nothing but the X server while the question waits: the page is held until it is answered.
    const askToRemove = async (css) => {
      await app.pointer.click(css);
      const id = await dialogWindow(app);
      await app.pointer.moveTo(900, 600); // away from the row, whose tooltip would cover the question
      return id;
    };
    const names = () => app.exec(`return [...document.querySelectorAll('.quick-access-name')].map((name) => name.textContent)`);
    try {
      await app.pressKey('t');
      await waitFor(async () => (await names()).includes('Bureau'), 'quick access');
      const remove = '.quick-access-item:nth-child(2) .quick-access-remove';
      const before = await names();

      const id = await askToRemove(remove);
      assert.deepEqual(dialogPlace(id), { title: 'Varlo Viewer', over: app.window() });
      await pause(500); // drawn
      execFileSync('import', ['-window', 'root', join(ARTIFACTS, 'dialog-confirm-remove.png')]);
      await pressInDialog(app, 'Escape');
      await waitFor(async () => !(await dialogOpen(app)), 'the question to close');
      assert.deepEqual(await names(), before, 'cancelled: the entry stays');

      await askToRemove(remove);
      await pressInDialog(app, 'Return');
      await waitFor(async () => !(await names()).includes('Bureau'), 'confirmed: the entry removed');
      assert.deepEqual(JSON.parse(await app.exec('return localStorage.getItem("varlo-quickAccess")')).map((entry) => entry.name),
        before.filter((name) => name !== 'Bureau'));
    } finally {
      await app.close();
    }
  });
});

test('restart brings the program back with its window', async () => {
  const app = await launch();
  const starts = () => app.stdout().split('\n').filter((line) => line.startsWith('[Varlo] Startup args: ')).length;
  try {
    assert.equal(starts(), 1);
    await app.invoke('plugin:process|restart').catch(() => null); // the answer may not outlive the loop
    // The program replaces itself: the same process starts again and shows its window anew.
    await waitFor(() => starts() === 2, 'the program to start again', 20000);
    await waitFor(() => findWindow(app.pid), 'its window', 20000);
  } finally {
    await app.close();
  }
});
