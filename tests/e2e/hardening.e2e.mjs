// What the page cannot vouch for: a file whose name is not UTF-8 or relative given on the command
// line, a frame of the app's own origin calling commands, a link to a private file named like a
// folder, the channel's fetch pointed elsewhere, and pictures whose few bytes would cost minutes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { BINARY, REPO } from './harness.mjs';
import { withApp, withTemporaryHome } from './homes.mjs';
import { heifClaiming } from '../fixtures/heif.mjs';

const ARTIFACTS = join(REPO, 'tests', 'e2e', 'artifacts');

const READ_PICTURE_WIDTH = `
  const img = document.querySelector('.main-image');
  return img && img.complete ? img.naturalWidth : null;`;

test('a picture whose name is Latin-1, given on the command line, opens and shows', () =>
  withTemporaryHome('varlo-hardening-', async (home) => {
    const folder = join(home, 'Pictures');
    mkdirSync(folder, { recursive: true });
    const made = join(folder, 'made.png');
    execFileSync('convert', ['-size', '260x140', 'gradient:orange-purple', made]);
    // "café.png" with é as the single Latin-1 byte E9.
    renameSync(made, Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9]), Buffer.from('.png')]));
    execFileSync('convert', ['-size', '120x140', 'gradient:teal-navy', join(folder, 'other.png')]);
    // WebDriver's JSON cannot carry that byte: a launcher adds the argument.
    const launcher = join(home, 'launch.sh');
    writeFileSync(launcher, `#!/bin/sh\nexec '${BINARY}' "$@" "$(printf '%s/caf\\351.png' '${folder}')"\n`, { mode: 0o755 });

    await withApp(home, { launcher }, async (app) => {
      assert.equal(await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the Latin-1 picture', 10000), 260);
      assert.equal(await app.invoke('get_pending_file'), null, 'taken by the page');
      mkdirSync(ARTIFACTS, { recursive: true });
      await app.screenshot(join(ARTIFACTS, 'hardening-latin1-name.png'));
      // The rotation reaches the same file through its URI form and answers in it.
      const answer = await app.invoke('rotate_image', { path: `file://${folder}/caf%E9.png`, degrees: 90 });
      assert.deepEqual(answer, { success: true, new_path: `file://${folder}/caf%E9.png`, error: null });
    });
  }));

test('only the main frame calls commands, and a link named like a folder reaches nothing', () =>
  withTemporaryHome('varlo-hardening-', async (home) => {
    mkdirSync(join(home, '.ssh'));
    writeFileSync(join(home, '.ssh', 'id_rsa'), 'PRIVATE KEY');
    mkdirSync(join(home, 'Pictures'));
    symlinkSync(join(home, '.ssh', 'id_rsa'), join(home, 'Pictures', 'innocent.jpg'));

    await withApp(home, {}, async (app) => {
      const probes = await app.execAsync(`
        const done = arguments[arguments.length - 1];
        const frame = document.createElement('iframe');
        frame.src = 'varlo://localhost/index.html?sub';
        frame.onload = async () => {
          const inner = frame.contentWindow;
          const message = await inner.webkit.messageHandlers.varlo.postMessage({ cmd: 'plugin:app|version', args: {} })
            .then((value) => 'answered ' + value, (error) => 'refused: ' + (error?.message ?? error));
          const scheme = await inner.fetch('varlo://localhost/ipc/' + encodeURIComponent('plugin:app|version') + '?args=%7B%7D',
                                           { method: 'POST', body: new Uint8Array(0) })
            .then(async (r) => r.status + ' ' + (await r.text()), (error) => 'failed: ' + error);
          done({ message, scheme, channel: typeof inner.__varloChannel });
        };
        document.body.append(frame);`);
      assert.deepEqual(probes, {
        // The raw rejection: the JSON of the failure, which the page's channel would make an Error of.
        message: 'refused: {"code":"failed","text":"calls are accepted only from the main frame"}',
        scheme: '403 not allowed',
        channel: 'undefined',
      });
      assert.match(await app.invoke('plugin:app|version'), /^\d+\.\d+\.\d+$/, 'the main frame still calls');

      for (const path of [`${home}/Pictures/innocent.jpg/`, `${home}/Pictures/innocent.jpg/.`]) {
        await assert.rejects(app.invoke('plugin:fs|exists', { path }), { message: `forbidden path: ${path}` });
        const read = await app.execAsync(`
          const [path, done] = arguments;
          window.__varloChannel.fetch('varlo://localhost/ipc/' + encodeURIComponent('plugin:fs|read_file') +
                                      '?args=' + encodeURIComponent(JSON.stringify({ path })), { method: 'POST', body: new Uint8Array(0) })
            .then(async (r) => done(r.status + ' ' + (await r.text())));`, [path]);
        assert.equal(read, `400 forbidden path: ${path}`);
      }
    });
  }));

test('a relative file name on the command line opens the current folder\'s file; the start-up lines keep it as typed', () =>
  withTemporaryHome('varlo-hardening-', async (home) => {
    const folder = join(home, 'Pictures');
    mkdirSync(folder, { recursive: true });
    execFileSync('convert', ['-size', '230x120', 'gradient:orange-purple', join(folder, 'cat.png')]);
    execFileSync('convert', ['-size', '120x140', 'gradient:teal-navy', join(folder, 'dog.png')]);
    // Started from the picture's folder, as a user types "varlo-viewer cat.png" there.
    const launcher = join(home, 'launch.sh');
    writeFileSync(launcher, `#!/bin/sh\ncd '${folder}' && exec '${BINARY}' "$@" cat.png\n`, { mode: 0o755 });

    await withApp(home, { launcher }, async (app) => {
      assert.equal(await app.waitFor(() => app.exec(READ_PICTURE_WIDTH), 'the picture', 10000), 230);
      await app.screenshot(join(ARTIFACTS, 'hardening-relative-name.png'));
      const lines = app.debugLogSince();
      assert.ok(lines.includes(`[Varlo UI] folderPath: ${folder}`), lines.join('\n'));
      assert.ok(lines.includes('[Varlo UI] images count: 2'), lines.join('\n'));
      assert.match(app.stdout(), /\[Varlo\] Startup args: \[.*, "cat\.png"\]\n/);
      assert.ok(app.stdout().includes('[Varlo] Opening file from args: cat.png\n'), app.stdout());
    });
  }));

test('the channel\'s fetch sends its key to no other origin, and still to its own, whose routes answer any method', () =>
  withTemporaryHome('varlo-hardening-', async (home) => {
    // A server that would take the key: it lets any origin send it any header.
    const seen = [];
    const server = createServer((request, response) => {
      seen.push({ method: request.method, key: request.headers['x-varlo-channel'] ?? null });
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*', 'Access-Control-Allow-Methods': '*' });
      response.end('taken');
    });
    await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
    const { port } = server.address();
    try {
      await withApp(home, {}, async (app) => {
        const answers = await app.execAsync(`
          const [port, done] = arguments;
          const elsewhere = ['http://127.0.0.1:' + port + '/x', '//127.0.0.1:' + port + '/x', new URL('http://127.0.0.1:' + port + '/y'),
            'varlo://localhost@127.0.0.1:' + port + '/', 'http://localhost:' + port + '/varlo://localhost/'];
          Promise.all(elsewhere.map((url) => window.__varloChannel.fetch(url).then((r) => 'answered ' + r.status, (e) => e.name + ': ' + e.message)))
            .then(done);`, [port]);
        for (const answer of answers) assert.match(answer, /^TypeError: the channel fetches only the application's own addresses/);
        const own = await app.execAsync(`
          const done = arguments[0];
          const call = '/ipc/' + encodeURIComponent('plugin:app|version') + '?args=%7B%7D';
          Promise.all([call, 'varlo://localhost' + call].map((url) => window.__varloChannel.fetch(url, { method: 'POST', body: new Uint8Array(0) })
            .then(async (r) => r.status + ' ' + (await r.text())))).then(done);`);
        assert.deepEqual(own.map((answer) => answer.replace(/[\d.]+"?$/, 'version')), ['200 "version', '200 "version']);
        // A route answers at once for a method it does not take, whatever the request carries.
        const methods = await app.execAsync(`
          const done = arguments[0];
          const asked = [['picture?path=/tmp/x.jpg&width=10&height=10&ticket=1', 'POST', 'x'], ['picture', 'POST', new Uint8Array(1 << 20)],
            ['picture', 'PUT', 'x'], ['thumbnail?path=/tmp/x.jpg&run=1', 'POST', 'x'], ['thumbnail', 'DELETE', null],
            ['ipc/' + encodeURIComponent('plugin:app|version'), 'GET', null]];
          Promise.all(asked.map(([route, method, body]) => window.__varloChannel.fetch('/' + route, { method, body: body ?? undefined })
            .then((r) => r.status))).then(done);`);
        assert.deepEqual(methods, [405, 405, 405, 405, 405, 405]);
      });
    } finally {
      server.close();
    }
    assert.deepEqual(seen.filter(({ key }) => key !== null), [], 'a request reached the other server with the key');
  }));

/** A GIF of `frames` one-pixel frames on a `width` x `height` picture: a few bytes a frame. */
function gifOfTinyFrames(width, height, frames) {
  const frame = [0x21, 0xf9, 4, 0, 10, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0];
  return Buffer.concat([
    Buffer.from('GIF89a'), Buffer.from([width & 0xff, width >> 8, height & 0xff, height >> 8, 0xf0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff]),
    Buffer.from(Array.from({ length: frames }, () => frame).flat()), Buffer.from([0x3b]),
  ]);
}

/** From now on keeps the address of every picture the page shows, in order (not the one it shows now). */
const watchPictures = (app) => app.exec(`
  window.__e2ePictures = [];
  const shown = () => document.querySelector('.main-image')?.getAttribute('src');
  let last = shown();
  const note = () => {
    const src = shown();
    if (src && src !== last) window.__e2ePictures.push(src);
    last = src;
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });`);

/** The format of the bytes the page shows ("GIF", "JPEG", "PNG"), or null without a picture. */
const shownFormat = (app) => app.execAsync(`
  const done = arguments[0];
  const src = document.querySelector('.main-image')?.getAttribute('src');
  if (!src) return done(null);
  fetch(src).then((r) => r.arrayBuffer()).then((buffer) => {
    const [a, b, c] = new Uint8Array(buffer);
    done(a === 0x47 && b === 0x49 && c === 0x46 ? 'GIF' : a === 0xff && b === 0xd8 ? 'JPEG' : a === 0x89 && b === 0x50 ? 'PNG' : 'other');
  });`);

/** Opens `file` in the running program as a second launch does, and waits until the page has done with it. */
async function handOver(app, file) {
  const done = () => app.debugLogSince().filter((line) => line === '[Varlo UI] image loaded').length;
  const before = done();
  execFileSync(BINARY, [file], { env: { ...process.env, HOME: app.home }, timeout: 20000 });
  await app.waitFor(() => done() > before, `${file} opened`, 20000);
}

test('an animation too costly to animate stays the still first frame, and a HEIC over the pixel limit is refused undecoded', () =>
  withTemporaryHome('varlo-hardening-', async (home) => {
    // Each alone in its folder, so that its folder's first image is itself.
    const place = (name, bytes) => {
      const folder = join(home, 'Pictures', name.replace('.', '-'));
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, name), bytes);
      return join(folder, name);
    };
    // 69 KB: 3,000 frames the web view would compose over 4000 x 4000 pixels each.
    const bomb = place('bomb.gif', gifOfTinyFrames(4000, 4000, 3000));
    const moving = place('moving.gif', gifOfTinyFrames(60, 40, 3));
    const huge = place('huge.heic', heifClaiming(15000, 15000));

    await withApp(home, { args: ['--single-instance'] }, async (app) => {
      await handOver(app, bomb);
      assert.equal(await shownFormat(app), 'JPEG', 'the animation was handed to the web view');
      assert.ok(await app.exec('return document.querySelector(".main-image").naturalWidth < 4000'));
      await app.screenshot(join(ARTIFACTS, 'hardening-still-animation.png'));

      // A small animation is handed over, and moves.
      await handOver(app, moving);
      assert.equal(await shownFormat(app), 'GIF');

      await watchPictures(app);
      await handOver(app, huge);
      assert.deepEqual(await app.exec('return window.__e2ePictures'), [], 'the HEIC file was handed to the web view');
      assert.equal(await shownFormat(app), null);
    });
  }));
