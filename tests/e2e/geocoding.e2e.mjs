// Place names of photos in the real window, asked of a local stand-in for the reverse-geocoding
// service (the test build's base address, http://127.0.0.1:18473), which records every request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, pause } from './harness.mjs';
import { withExif } from '../fixtures/exifJpeg.mjs';

const PORT = 18473;

/** Every request the service received, and the answers it still holds back. */
const requests = [];
const held = [];
let holdAnswers = false;

const server = createServer((request, response) => {
  requests.push({ method: request.method, url: request.url, httpVersion: request.httpVersion, headers: request.headers });
  const answer = () => {
    response.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    response.end(JSON.stringify({ address: { city: 'Paris', state: 'Île-de-France', country: 'France' } }));
  };
  if (holdAnswers) held.push(answer);
  else answer();
});

before(() => new Promise((resolve, reject) => {
  server.once('error', reject);
  server.listen(PORT, '127.0.0.1', resolve);
}));
after(() => new Promise((resolve) => server.close(resolve)));

/** A photo taken at `gps` (EXIF GPS tags). */
function photoAt(folder, name, gps) {
  const path = join(folder, name);
  execFileSync('convert', ['-size', '320x240', 'gradient:skyblue-darkgreen', path]);
  writeFileSync(path, withExif(readFileSync(path), gps));
  return path;
}

const PARIS = {
  GPSLatitudeRef: 'N', GPSLatitude: [[48, 1], [51, 1], [2964, 100]],
  GPSLongitudeRef: 'E', GPSLongitude: [[2, 1], [17, 1], [42, 1]],
};
const SANTIAGO = {
  GPSLatitudeRef: 'S', GPSLatitude: [[33, 1], [52, 1], [12, 1]],
  GPSLongitudeRef: 'W', GPSLongitude: [[70, 1], [40, 1], [12, 1]],
};

const READ_LOCATION = `
  const value = document.querySelector('.info-panel [data-row="location"] .info-value');
  return value && { text: value.textContent, title: value.getAttribute('title') };`;

const location = (app, text, what) =>
  app.waitFor(async () => {
    const read = await app.exec(READ_LOCATION);
    return read && read.text === text ? read : null;
  }, what, 10000);

test('a photo with a GPS position shows its coordinates, then the place name; a restart names it from the cache', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'varlo-geo-'));
  const photo = photoAt(folder, 'paris.jpg', PARIS);
  const display = '48.85823333333334N, 2.295E';
  requests.length = 0;
  let home;
  try {
    holdAnswers = true;
    const app = await launch({ args: [photo], locale: 'en', env: { LANGUAGE: 'en' }, keepHome: true });
    home = app.home;
    try {
      await location(app, display, 'the coordinates while the service has not answered');
      await app.waitFor(() => held.length >= 1, 'the request held by the service', 5000);
      holdAnswers = false;
      while (held.length) held.shift()();
      const named = await location(app, 'Paris, France', 'the place name');
      assert.equal(named.title, display);

      // Opening a file shows its folder's first picture and then the file itself: here both are the
      // photo, so a second look-up may start before the first answer is cached. Each is the same.
      assert.ok(requests.length >= 1 && requests.length <= 2, `${requests.length} requests`);
      for (const request of requests) {
        assert.equal(request.method, 'GET');
        assert.equal(request.url, '/reverse?lat=48.85823333333334&lon=2.295&format=json&zoom=10');
        assert.equal(request.headers['user-agent'], 'VarloViewer/1.9.0');
        assert.equal(request.headers['content-type'], undefined);
      }

      const stored = await app.exec(`return localStorage.getItem('varlo-geocodingCache')`);
      assert.deepEqual(JSON.parse(stored), [['48.8582,2.2950', 'Paris, France']]);
    } finally {
      holdAnswers = false;
      while (held.length) held.shift()();
      await app.close();
    }

    const asked = requests.length;
    const again = await launch({ args: [photo], locale: 'en', env: { LANGUAGE: 'en' }, home });
    try {
      await location(again, 'Paris, France', 'the place name from the stored cache');
      assert.equal(requests.length, asked, 'no request after the restart');
    } finally {
      await again.close();
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
    if (home) rmSync(home, { recursive: true, force: true });
  }
});

test('with place names switched off no request is made and the coordinates stay', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'varlo-geo-'));
  const photo = photoAt(folder, 'santiago.jpg', SANTIAGO);
  let home;
  try {
    const first = await launch({ locale: 'en', env: { LANGUAGE: 'en' }, keepHome: true });
    home = first.home;
    try {
      await first.exec(`localStorage.setItem('varlo-reverseGeocoding', 'false')`);
    } finally {
      await first.close();
    }
    requests.length = 0;
    const app = await launch({ args: [photo], locale: 'en', env: { LANGUAGE: 'en' }, home });
    try {
      const shown = await location(app, '33.87S, 70.67W', 'the coordinates');
      assert.equal(shown.title, '33.87S, 70.67W');
      await pause(1500);
      assert.equal((await app.exec(READ_LOCATION)).text, '33.87S, 70.67W');
      assert.deepEqual(requests, []);
    } finally {
      await app.close();
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
    if (home) rmSync(home, { recursive: true, force: true });
  }
});
