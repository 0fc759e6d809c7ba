// The native host in the real program: the command channel's own commands, open-document
// hand-over from a second launch and from a file manager's D-Bus call, and the startup file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, REPO, WINDOW_TITLE, launch, scaled, waitFor } from './harness.mjs';

// Answers { value } or { error } instead of throwing, so that tests can read refusals.
const call = (app, cmd, args) => app.invoke(cmd, args).then((value) => ({ value }), (error) => ({ error: error.message }));

test('own commands answer their JSON forms and reject bad arguments by key', async () => {
  const app = await launch();
  try {
    assert.deepEqual(await call(app, 'log_debug', { message: 'hello from e2e' }), { value: null });
    const bad = await call(app, 'log_debug', { message: 5 });
    assert.match(bad.error, /message/);
    assert.match(bad.error, /log_debug/);
    const missing = await call(app, 'rotate_image', { degrees: 90 });
    assert.match(missing.error, /path/);
    const unknown = await call(app, 'Log_debug', {});
    assert.equal(unknown.error, 'Command Log_debug not found');
    assert.deepEqual(await call(app, 'is_hidden', { path: '/' }), { value: false });
    const lines = await app.debugLogSince();
    assert.ok(lines.includes('[Varlo UI] hello from e2e'), lines.join('\n'));
  } finally {
    await app.close();
  }
});

test('get_hidden_paths answers the hidden paths in input order', async () => {
  const app = await launch();
  try {
    const folder = join(app.home, 'Pictures', 'hidden-test');
    for (const name of ['A', 'B', 'C']) mkdirSync(join(folder, name), { recursive: true });
    writeFileSync(join(folder, '.hidden'), 'C\nB\n');
    const paths = ['C', 'A', 'B', 'C'].map((n) => join(folder, n));
    const answer = await call(app, 'get_hidden_paths', { paths });
    assert.deepEqual(answer.value, [paths[0], paths[2], paths[3]]);
    assert.deepEqual((await call(app, 'get_hidden_paths', { paths: [] })).value, []);
  } finally {
    await app.close();
  }
});

test('a second launch and a D-Bus Open call reach the running page and the pending file', async () => {
  const app = await launch({ args: ['--single-instance'] });
  try {
    await app.recordEvents('file-open');
    mkdirSync(join(app.home, 'Pictures'), { recursive: true });
    const picture = join(app.home, 'Pictures', 'second launch.png');
    writeFileSync(picture, 'not really a picture');
    // A second launch forwards its file to the running instance and ends, without a window of its
    // own at any moment (the screen's windows of that title are counted meanwhile).
    const env = { ...process.env, HOME: app.home };
    const counter = spawn('sh', ['-c', `while [ ! -e '${app.home}/.launched' ]; do
      xdotool search --onlyvisible --name '^${WINDOW_TITLE}$' 2>/dev/null | wc -l; done`], { stdio: ['ignore', 'pipe', 'ignore'] });
    let counts = '';
    counter.stdout.on('data', (d) => { counts += d; });
    const counted = new Promise((done) => counter.once('exit', done));
    let secondLaunch;
    try {
      secondLaunch = spawnSync(BINARY, [picture], { env, timeout: scaled(20000), encoding: 'utf8' });
    } finally {
      writeFileSync(join(app.home, '.launched'), '');
      await counted;
    }
    assert.equal(secondLaunch.status, 0, secondLaunch.stderr);
    // It ends cleanly: nothing on its standard error (GLib warns of an application that ends still
    // registered on the bus).
    assert.equal(secondLaunch.stderr, '');
    const seen = counts.trim().split('\n').map(Number);
    assert.ok(seen.length > 0 && seen.every((n) => n <= 1), `windows seen during the second launch: ${seen.join(' ')}`);
    await app.waitFor(async () => (await app.recordedEvents('file-open')).length >= 1, 'file-open from the second launch');
    assert.deepEqual(await app.recordedEvents('file-open'), [picture]);
    assert.deepEqual(await call(app, 'get_pending_file', {}), { value: picture });
    assert.deepEqual(await call(app, 'get_pending_file', {}), { value: null });

    const other = join(app.home, 'Pictures', 'dbus+open.png');
    writeFileSync(other, 'x');
    execFileSync('gdbus', ['call', '--session', '--dest', 'com.varlo.viewer', '--object-path', '/com/varlo/viewer',
      '--method', 'org.freedesktop.Application.Open', `['file://${other.replace(/ /g, '%20')}']`, '{}'],
    { env, timeout: scaled(20000) });
    await app.waitFor(async () => (await app.recordedEvents('file-open')).length >= 2, 'file-open from D-Bus');
    assert.equal((await app.recordedEvents('file-open'))[1], other);
    const lines = await app.debugLogSince();
    assert.ok(lines.includes(`[Varlo] Stored pending file: ${other}`), lines.join('\n'));
  } finally {
    await app.close();
  }
});

test('a file handed over while the running instance is still starting reaches its page', async () => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  mkdirSync(join(home, 'Pictures'), { recursive: true });
  const picture = join(home, 'Pictures', 'early.png');
  writeFileSync(picture, 'x');
  // The second launch starts the moment the first owns the application's name on the bus, before
  // the first has loaded its core.
  const early = spawn('sh', ['-c', `gdbus wait --session --timeout ${Math.ceil(scaled(30000) / 1000)} com.varlo.viewer && exec "$0" "$1"`, BINARY, picture],
    { env: { ...process.env, HOME: home }, stdio: 'ignore' });
  const handedOver = new Promise((done) => early.once('exit', done));
  const app = await launch({ args: ['--single-instance'], home });
  try {
    assert.equal(await handedOver, 0);
    await waitFor(async () => (await app.debugLogSince()).includes(`[Varlo] Stored pending file: ${picture}`),
      'the handed-over file stored', 10000);
    const lines = await app.debugLogSince();
    assert.ok(lines.includes(`[Varlo] URL: file://${picture}`), lines.join('\n'));
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true });
  }
});

test('files handed over in bursts while the page starts all reach it, and it ends on the last one', async () => {
  const home = mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  const folder = join(home, 'Pictures', 'burst');
  mkdirSync(folder, { recursive: true });
  // Each picture's width tells which one is shown.
  const names = Array.from({ length: 25 }, (_, i) => `p${String(i).padStart(2, '0')}.png`);
  names.forEach((name, i) => execFileSync('convert', ['-size', `${100 + i}x60`, 'xc:teal', join(folder, name)]));
  const env = { ...process.env, HOME: home };
  const exitOf = (child) => new Promise((done) => child.once('exit', done));
  const handOver = (name) => exitOf(spawn(BINARY, [join(folder, name)], { env, stdio: 'ignore' }));
  // The same request as a file manager's.
  const openCall = (name) => exitOf(spawn('gdbus', ['call', '--session', '--dest', 'com.varlo.viewer', '--object-path', '/com/varlo/viewer',
    '--method', 'org.freedesktop.Application.Open', `['file://${join(folder, name)}']`, '{}'], { env, stdio: 'ignore' }));
  // A page held up as on a loaded machine: its thread waits on a request that this server answers
  // only when told.
  let held = null;
  const holder = createServer((request, response) => {
    held = response;
  });
  await new Promise((listening) => holder.listen(0, '127.0.0.1', listening));
  // A first burst of second launches the moment the first launch owns the application's name on
  // the bus, before its page exists; a second burst of open requests once its page has taken its
  // pending file, while it is held up right after.
  const owned = exitOf(spawn('gdbus', ['wait', '--session', '--timeout', '30', 'com.varlo.viewer'], { stdio: 'ignore' }));
  const first = owned.then(() => Promise.all(names.slice(1, 10).map(handOver)));
  const app = await launch({ args: ['--single-instance', join(folder, names[0])], home, waitForPage: false });
  try {
    await app.waitFor(() => app.debugLogSince().some((line) => line.startsWith('[Varlo] get_pending_file called')), 'the page to take its pending file', 20000);
    const holding = app.execAsync(`
      const [port, done] = arguments;
      const request = new XMLHttpRequest();
      request.open('GET', 'http://127.0.0.1:' + port + '/hold', false);
      try { request.send(); } catch {}
      done();`, [holder.address().port]);
    await app.waitFor(() => held, 'the page to be held up');
    const second = await Promise.all(names.slice(10).map(openCall));
    held.end();
    await holding;
    assert.deepEqual([...(await first), ...second], names.slice(1).map(() => 0), 'a hand-over failed');
    // The last file the running program received is the one it shows.
    const stored = app.debugLogSince().filter((line) => line.startsWith('[Varlo] Stored pending file: '));
    assert.equal(stored.length, names.length - 1, stored.join('\n'));
    const last = names.indexOf(stored.at(-1).slice(stored.at(-1).lastIndexOf('/') + 1));
    const shown = () => app.exec(`
      const img = document.querySelector('.main-image');
      return img && img.complete ? img.naturalWidth : null;`);
    await app.waitFor(async () => (await shown()) === 100 + last, `${names[last]}, the last file handed over`, 20000);
    await app.screenshot(join(REPO, 'tests', 'e2e', 'artifacts', 'host-burst-last.png'));
    // The last file the page opened is that one: nothing opened later took its place.
    const opened = app.debugLogSince().filter((line) => line.startsWith('[Varlo UI] fileName: ')).map((line) => line.slice(line.indexOf(': ') + 2));
    assert.equal(opened.at(-1), names[last], opened.join(' '));
  } finally {
    held?.end();
    holder.close();
    await app.close();
    rmSync(home, { recursive: true, force: true });
  }
});
