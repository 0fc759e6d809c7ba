// The page's read_file in the real program: MB/s of the binary route for 1, 5 and 25 MB files,
// beside a plain read of the same files, and the longest pause of the page's event loop while the
// bytes arrive. Run under scripts/with-display.sh (VARLO_BINARY picks the program).
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../../tests/e2e/harness.mjs';

const SIZES_MB = (process.argv.slice(2).length ? process.argv.slice(2) : ['1', '5', '25']).map(Number);
const RUNS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One read through the page's binary route, timed in the page, with a 4 ms timer that notes the
// longest time the page's loop went without a turn.
const READ_IN_PAGE = `
  const [path, size, done] = arguments;
  let last = performance.now(), worst = 0;
  const timer = setInterval(() => { const now = performance.now(); worst = Math.max(worst, now - last); last = now; }, 4);
  const t0 = performance.now();
  window.__varloChannel.fetch('varlo://localhost/ipc/' + encodeURIComponent('plugin:fs|read_file') + '?args=' + encodeURIComponent(JSON.stringify({ path })),
        { method: 'POST', body: new Uint8Array(0) })
    .then((r) => r.ok ? r.arrayBuffer() : r.text().then((t) => { throw new Error(t); }))
    .then((buffer) => {
      const ms = performance.now() - t0;
      clearInterval(timer);
      done({ ms, worst: Math.max(worst, performance.now() - last), length: buffer.byteLength });
    })
    .catch((e) => { clearInterval(timer); done({ error: String(e) }); });`;

const app = await launch();
try {
  console.log('size MB | disk MB/s | page MB/s | ratio to disk | longest page pause ms');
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
    const page = [];
    let worst = 0;
    for (let i = 0; i < RUNS; i++) {
      const answer = await app.execAsync(READ_IN_PAGE, [path, size]);
      if (answer.error || answer.length !== size) throw new Error(answer.error ?? `read ${answer.length} of ${size} bytes`);
      page.push(answer.ms);
      worst = Math.max(worst, answer.worst);
    }
    const diskRate = size / 1e6 / (median(disk) / 1000);
    const pageRate = size / 1e6 / (median(page) / 1000);
    console.log(`${String(mb).padStart(7)} | ${diskRate.toFixed(0).padStart(9)} | ${pageRate.toFixed(1).padStart(9)} | ` +
      `${(pageRate / diskRate).toFixed(3).padStart(13)} | ${worst.toFixed(1)}`);
  }
} finally {
  await app.close();
}
