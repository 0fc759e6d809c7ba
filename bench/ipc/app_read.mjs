// The page's file reads in the real program, for 1, 5 and 25 MB files: MB/s of the web process's
// file reader (what the page uses) and of the binary route (the fallback, and what the page used
// before the reader), run alternately in one run, beside a plain read of the same files; the ratio
// reader / route; and the longest pause of the page's event loop while the bytes arrive. Then a
// 10,000-entry folder listing as the page receives and parses it. Run under scripts/with-display.sh
// (VARLO_BINARY picks the program).
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../../tests/e2e/harness.mjs';
import { loadAverage } from '../measure.mjs';

const SIZES_MB = (process.argv.slice(2).length ? process.argv.slice(2) : ['1', '5', '25']).map(Number);
const RUNS = 5;
const LISTING_ENTRIES = 10000;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One read timed in the page, with a 4 ms timer that notes the longest time the page's loop went
// without a turn.
const READ_IN_PAGE = `
  const [route, path, done] = arguments;
  const read = route === 'reader'
    ? () => window.varloFiles.read(path)
    : () => window.__varloChannel.fetch('varlo://localhost/ipc/' + encodeURIComponent('plugin:fs|read_file') + '?args=' + encodeURIComponent(JSON.stringify({ path })),
        { method: 'POST', body: new Uint8Array(0) })
        .then((r) => r.ok ? r.arrayBuffer() : r.text().then((t) => { throw new Error(t); }));
  let last = performance.now(), worst = 0;
  const timer = setInterval(() => { const now = performance.now(); worst = Math.max(worst, now - last); last = now; }, 4);
  const t0 = performance.now();
  read()
    .then((bytes) => {
      const ms = performance.now() - t0;
      clearInterval(timer);
      done({ ms, worst: Math.max(worst, performance.now() - last), length: bytes.byteLength });
    })
    .catch((e) => { clearInterval(timer); done({ error: String(e) }); });`;

const LIST_IN_PAGE = `
  const [path, done] = arguments;
  const t0 = performance.now();
  window.__varloChannel.post('plugin:fs|read_dir', { path })
    .then((text) => done({ ms: performance.now() - t0, count: JSON.parse(text).length }), (e) => done({ error: String(e) }));`;

const app = await launch();
try {
  const reader = await app.exec('return typeof window.varloFiles');
  if (reader !== 'object') throw new Error('the page has no file reader: is the web extension built beside the program?');
  console.log('size MB | disk MB/s | reader MB/s | route MB/s | reader / route | longest pause ms reader | route');
  for (const mb of SIZES_MB) {
    const size = Math.round(mb * 1e6);
    const path = join(app.home, `bench-${mb}.bin`);
    writeFileSync(path, Buffer.alloc(size, 7), { flag: 'w' });
    const disk = [];
    for (let i = 0; i < RUNS; i++) {
      const t0 = process.hrtime.bigint();
      readFileSync(path);
      disk.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    const times = { reader: [], route: [] };
    const worst = { reader: 0, route: 0 };
    for (let i = 0; i < RUNS; i++) {
      for (const route of ['reader', 'route']) {
        const answer = await app.execAsync(READ_IN_PAGE, [route, path]);
        if (answer.error || answer.length !== size) throw new Error(answer.error ?? `read ${answer.length} of ${size} bytes`);
        times[route].push(answer.ms);
        worst[route] = Math.max(worst[route], answer.worst);
      }
    }
    const rate = (ms) => size / 1e6 / (ms / 1000);
    const [diskRate, readerRate, routeRate] = [median(disk), median(times.reader), median(times.route)].map(rate);
    console.log(`${String(mb).padStart(7)} | ${diskRate.toFixed(0).padStart(9)} | ${readerRate.toFixed(1).padStart(11)} | ` +
      `${routeRate.toFixed(1).padStart(10)} | ${(readerRate / routeRate).toFixed(2).padStart(14)} | ` +
      `${worst.reader.toFixed(1).padStart(23)} | ${worst.route.toFixed(1)}`);
  }

  const folder = join(app.home, 'listing');
  mkdirSync(folder, { recursive: true });
  for (let i = 0; i < LISTING_ENTRIES; i++) writeFileSync(join(folder, `IMG_${String(i).padStart(5, '0')}.jpg`), '');
  const page = [];
  const native = [];
  for (let i = 0; i < RUNS; i++) {
    const answer = await app.execAsync(LIST_IN_PAGE, [folder]);
    if (answer.error || answer.count !== LISTING_ENTRIES) throw new Error(answer.error ?? `listed ${answer.count} entries`);
    page.push(answer.ms);
    const t0 = process.hrtime.bigint();
    readdirSync(folder, { withFileTypes: true });
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  console.log(`listing of ${LISTING_ENTRIES} entries: ${median(page).toFixed(1)} ms in the page (JSON text, parsed), ` +
    `${median(native).toFixed(1)} ms for a plain listing; ratio ${(median(page) / median(native)).toFixed(1)} (${loadAverage()})`);
} finally {
  await app.close();
}
