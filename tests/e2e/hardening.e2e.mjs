// What the page cannot vouch for: a file whose name is not UTF-8 given on the command line, a frame
// of the app's own origin calling commands, and a link to a private file named like a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BINARY, REPO } from './harness.mjs';
import { withApp, withTemporaryHome } from './homes.mjs';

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
        message: 'refused: calls are accepted only from the main frame',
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
