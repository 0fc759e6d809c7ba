// The settings dialog and a self-update in the real window. The test build looks for updates at
// https://127.0.0.1:18474/releases/latest.json, trusts the authority written to its CA file
// setting ($VARLO_UPDATE_CA_FILE), and verifies packages with the test signing key
// ($VARLO_UPDATE_SIGNING_KEY is its secret half). The offered release is a second build that calls
// itself 1.11.0 ($VARLO_NEXT_BINARY).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:https';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { BINARY, REPO, launch, pause } from './harness.mjs';

const PORT = 18474;
const NEXT_VERSION = '1.11.0';
const PACKAGE_NAME = `varlo-viewer-${NEXT_VERSION}-linux-x86_64.tar.gz`;
const LIBRARIES = ['libvarlo-viewer-core.so', 'libvarlo-viewer-pictures.so'];
const { VARLO_UPDATE_CA_FILE: caFile, VARLO_UPDATE_SIGNING_KEY: signingKey, VARLO_NEXT_BINARY: nextBinary } = process.env;
const missing = !caFile || !signingKey || !nextBinary;
const skip = missing && 'needs the test build settings VARLO_UPDATE_CA_FILE, VARLO_UPDATE_SIGNING_KEY, VARLO_NEXT_BINARY';

const work = mkdtempSync(join(tmpdir(), 'varlo-update-e2e-'));
let server;
let packageBytes;
let manifest;

/**
 * The release package: one folder holding bin/varlo-viewer and lib/varlo-viewer/ with its core
 * and picture libraries (the 1.11.0 build), and its signature.
 */
function makeRelease() {
  const tree = join(work, 'tree');
  const folder = join(tree, `varlo-viewer-${NEXT_VERSION}`);
  mkdirSync(join(folder, 'bin'), { recursive: true });
  mkdirSync(join(folder, 'lib', 'varlo-viewer'), { recursive: true });
  copyFileSync(nextBinary, join(folder, 'bin', 'varlo-viewer'));
  for (const library of LIBRARIES) {
    copyFileSync(join(dirname(nextBinary), library), join(folder, 'lib', 'varlo-viewer', library));
  }
  const tarball = join(work, PACKAGE_NAME);
  execFileSync('tar', ['-czf', tarball, '-C', tree, `varlo-viewer-${NEXT_VERSION}`]);
  execFileSync('minisign', ['-S', '-s', signingKey, '-m', tarball, '-x', `${tarball}.minisig`,
    '-t', `version:${NEXT_VERSION} file:${PACKAGE_NAME}`], { stdio: 'ignore' });
  packageBytes = readFileSync(tarball);
  manifest = JSON.stringify({
    version: NEXT_VERSION,
    notes: 'Faster thumbnails',
    pub_date: '2025-03-01T10:00:00Z',
    platforms: {
      'linux-x86_64': {
        url: `https://127.0.0.1:${PORT}/${PACKAGE_NAME}`,
        signature: readFileSync(`${tarball}.minisig`, 'utf8'),
      },
    },
  });
}

// The package goes out in pieces with pauses, so that the progress view can be seen between 0 and 100 %.
async function sendPaced(response, bytes) {
  response.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': bytes.length });
  const piece = Math.ceil(bytes.length / 40);
  for (let at = 0; at < bytes.length; at += piece) {
    if (!response.write(bytes.subarray(at, at + piece))) await new Promise((r) => response.once('drain', r));
    await pause(50);
  }
  response.end();
}

before(async () => {
  if (missing) return;
  const certificates = join(work, 'certificates');
  execFileSync(join(REPO, 'scripts', 'make-test-certificate.sh'), [certificates]);
  copyFileSync(join(certificates, 'ca.pem'), caFile);
  makeRelease();
  server = createServer(
    { cert: readFileSync(join(certificates, 'server.pem')), key: readFileSync(join(certificates, 'server.key')) },
    (request, response) => {
      if (request.url === '/releases/latest.json') {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end(manifest);
      } else if (request.url === `/${PACKAGE_NAME}`) {
        sendPaced(response, packageBytes);
      } else {
        response.writeHead(404);
        response.end();
      }
    },
  );
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(PORT, '127.0.0.1', resolve);
  });
});

after(async () => {
  if (server) await new Promise((resolve) => server.close(resolve));
  rmSync(work, { recursive: true, force: true });
});

const text = (app, css) => app.exec('return document.querySelector(arguments[0])?.textContent.trim() ?? null', [css]);
const waitText = (app, css, expected, what, ms = 10000) =>
  app.waitFor(async () => (await text(app, css)) === expected, `${what}: "${expected}"`, ms);

/** A real pointer click at a point of the page. */
async function clickAt(app, x, y) {
  const session = `/session/${app.sessionId}`;
  await app.wd('POST', `${session}/actions`, {
    actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x, y, origin: 'viewport' },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    }],
  });
  await app.wd('DELETE', `${session}/actions`);
}

test('the settings dialog opens from the empty screen in both languages', { skip }, async () => {
  const app = await launch({ locale: 'fr' });
  try {
    await app.waitFor(() => text(app, '.settings-link'), 'the empty screen');
    await app.click('.settings-link');
    await waitText(app, '.settings-modal .settings-title', 'Paramètres', 'the French dialog');
    await waitText(app, '.current-version', 'Version actuelle : 1.10.0', 'the running version');
    assert.equal(await text(app, '.language-btn.active'), 'Français');
    assert.equal(await text(app, '.check-updates'), 'Vérifier les mises à jour');

    await app.click('.language-btn:not(.active)');
    await waitText(app, '.settings-title', 'Settings', 'the dialog in English');
    assert.equal(await text(app, '.language-btn.active'), 'English');
    assert.equal(await text(app, '.current-version'), 'Current version: 1.10.0');
    assert.equal(await text(app, '.settings-link'), 'Settings', 'the empty screen behind follows at once');

    await app.click('.settings-close');
    await app.waitFor(async () => !(await app.exec('return !!document.querySelector(".settings-modal")')), 'the dialog to close');
    await app.click('.settings-link');
    await waitText(app, '.settings-title', 'Settings', 'the dialog reopened in the chosen language');
    await app.click('.close-btn');
    await app.waitFor(async () => !(await app.exec('return !!document.querySelector(".settings-modal")')), 'the dialog to close again');

    // A click on the backdrop, beside the dialog, closes it too.
    await app.click('.settings-link');
    await waitText(app, '.settings-title', 'Settings', 'the dialog opened once more');
    await clickAt(app, 5, 5);
    await app.waitFor(async () => !(await app.exec('return !!document.querySelector(".settings-modal")')), 'the backdrop to close it');
  } finally {
    await app.close();
  }
});

test('a newer version is found, installed with progress, and the program comes back running it', { skip }, async () => {
  const runningInstall = readFileSync(BINARY);
  const app = await launch({ locale: 'en' });
  let restarted;
  try {
    await app.waitFor(() => text(app, '.settings-link'), 'the empty screen');
    await app.click('.settings-link');
    await app.click('.check-updates');
    await waitText(app, '.update-available', `New version available: ${NEXT_VERSION}`, 'the offered version');

    await app.click('.install-update');
    await app.waitFor(async () => {
      const line = await text(app, '.progress-text').catch(() => null);
      return line && /^Downloading\.\.\. ([1-9]|[1-9]\d)%$/.test(line);
    }, 'the progress line between 0 and 100 %', 20000);

    // The same process starts again, now from the installed release under the user's data folder.
    const releases = join(app.dataDir, 'varlo-viewer', 'releases');
    const program = await app.waitFor(() => {
      try {
        const exe = readlinkSync(`/proc/${app.pid}/exe`);
        return exe.startsWith(`${releases}/${NEXT_VERSION}-`) ? exe : null;
      } catch {
        return null;
      }
    }, 'the restart from the installed release', 30000);
    assert.equal(program, join(app.dataDir, 'varlo-viewer', readlinkSync(join(app.dataDir, 'varlo-viewer', 'current')), 'bin', 'varlo-viewer'));
    assert.deepEqual(readFileSync(program), readFileSync(nextBinary));
    assert.deepEqual(readFileSync(BINARY), runningInstall, 'the running install is untouched');

    restarted = await launch({ attachTo: app.pid, home: app.home, locale: 'en' });
    await restarted.waitFor(() => text(restarted, '.settings-link'), 'the empty screen of the new version');
    assert.equal(await text(restarted, '.empty-version'), `v${NEXT_VERSION}`);
    await restarted.click('.settings-link');
    await waitText(restarted, '.current-version', `Current version: ${NEXT_VERSION}`, 'the new version in its settings');
    // Nothing newer than itself is offered.
    await restarted.click('.check-updates');
    await waitText(restarted, '.update-error', 'Aucune mise à jour disponible', 'the check of the new version');
  } finally {
    await restarted?.close();
    await app.close();
  }
});
