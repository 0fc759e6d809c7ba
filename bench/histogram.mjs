// Histogram cost against the picture's fit, in the real window, for a 24-megapixel JPEG (shown,
// and sampled, through its screen-sized picture).
//
// Run through bench/histogram [RUNS].
//
// For each run the viewer moves from a small picture to the large one; the page records, from the
// large picture's load event: when a task queued at the load event runs (the main thread free
// again), when the picture is fitted (its size changes to the fitted one), the first frame after
// that, when the histogram's sampling starts and ends, and when its last curve is drawn. Goal:
// fitted within one frame (17 ms) of the load event, whatever the histogram costs. Prints the
// medians and the ratio of the fit time to that goal.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/harness.mjs';
import { loadAverage } from './measure.mjs';

const FRAME_MS = 17;
const runs = Number(process.argv[2] ?? 5);

const folder = mkdtempSync(join(tmpdir(), 'varlo-bench-histogram-'));
// Opening shows the folder's first picture, then the one asked for: once the small one is shown
// the opening is over, and the keys pressed from then on are not undone by it.
const small = join(folder, 'b-small.jpg');
const large = join(folder, 'c-large.jpg');
execFileSync('convert', ['-size', '200x150', 'xc:gray', join(folder, 'a-first.png')]);
execFileSync('convert', ['-size', '640x480', 'gradient:navy-gold', small]);
// A photo-like 6000 x 4000 picture: colour gradients with noise, so the JPEG is of a camera's size.
execFileSync('convert', ['-size', '6000x4000', 'xc:', '-sparse-color', 'barycentric',
  '0,0 red 5999,0 lime 0,3999 blue 5999,3999 yellow', '-attenuate', '0.4', '+noise', 'Gaussian',
  '-quality', '92', large]);

// Installed once in the page: timestamps of the large picture's load and what follows it.
const INSTRUMENT = `
  window.__bench = [];
  let current = null;
  const now = () => performance.now();
  document.addEventListener('load', (event) => {
    const img = event.target;
    if (!(img instanceof HTMLImageElement) || !img.classList.contains('main-image')) return;
    // The large picture comes as a screen-sized picture: anything larger than the small one.
    if (img.naturalWidth <= 640) { current = null; return; }
    const shownWidth = () => parseFloat(img.style.width || img.getAttribute('width') || '0');
    const before = shownWidth();
    current = { load: now() };
    window.__bench.push(current);
    // A task queued at the load event: it runs once the main thread is free again.
    const run = current;
    setTimeout(() => { run.firstTask = now(); }, 0);
    // A picture placed fitted before it was first drawn is fitted at its load.
    if (before > 0 && before < 6000 && before !== 640) {
      current.fit = now();
      requestAnimationFrame(() => { run.fitFrame = now(); });
      return;
    }
    const observer = new MutationObserver(() => {
      const width = shownWidth();
      if (!current || current.fit !== undefined || !(width > 0 && width < 6000) || width === before) return;
      current.fit = now();
      requestAnimationFrame(() => { run.fitFrame = now(); });
      observer.disconnect();
    });
    observer.observe(img, { attributes: true, attributeFilter: ['style', 'width'] });
  }, true);
  const proto = CanvasRenderingContext2D.prototype;
  const drawImage = proto.drawImage;
  proto.drawImage = function (...args) {
    if (current && current.sampleStart === undefined && !this.canvas.classList.contains('histogram-canvas')) {
      current.sampleStart = now();
    }
    return drawImage.apply(this, args);
  };
  const getImageData = proto.getImageData;
  proto.getImageData = function (...args) {
    const result = getImageData.apply(this, args);
    if (current && current.sampleEnd === undefined && !this.canvas.classList.contains('histogram-canvas')) {
      current.sampleEnd = now();
    }
    return result;
  };
  const stroke = proto.stroke;
  proto.stroke = function (...args) {
    const result = stroke.apply(this, args);
    if (current && this.canvas.classList.contains('histogram-canvas')) {
      current.strokes = (current.strokes ?? 0) + 1;
      if (current.strokes === 3) current.drawn = now();
    }
    return result;
  };
  return true;`;

const READ_PICTURE = `
  const img = document.querySelector('.main-image');
  return img && img.complete ? img.naturalWidth : 0;`;
const READ_DIMENSIONS = `return document.querySelector('.info-panel [data-row="dimensions"] .info-value')?.textContent ?? null;`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const app = await launch({ args: [small], locale: 'en', env: { LANGUAGE: 'en' } });
try {
  await app.waitFor(async () => (await app.exec(READ_PICTURE)) === 640, 'the small picture', 15000);
  await app.exec(INSTRUMENT);
  for (let run = 0; run < runs; run += 1) {
    await app.pressKey('ArrowRight');
    await app.waitFor(async () => {
      const records = await app.exec('return window.__bench');
      const last = records[run];
      return last && last.drawn !== undefined && last.fitFrame !== undefined;
    }, `run ${run + 1}: the large picture fitted and its histogram drawn`, 30000);
    await app.pressKey('ArrowLeft');
    await app.waitFor(async () => (await app.exec(READ_PICTURE)) === 640 && (await app.exec(READ_DIMENSIONS)) === '640 × 480 px',
      'back to the small picture', 15000);
  }
  const records = await app.exec('return window.__bench');
  const since = (key) => records.map((record) => record[key] - record.load);
  const figures = {
    firstTask: median(since('firstTask')),
    fitted: median(since('fit')),
    fittedFrame: median(since('fitFrame')),
    samplingStart: median(since('sampleStart')),
    samplingTime: median(records.map((record) => record.sampleEnd - record.sampleStart)),
    histogramDrawn: median(since('drawn')),
  };
  console.log(`runs: ${records.length} (24-megapixel JPEG, ${statSync(large).size} bytes)`);
  console.log(`load → main thread free again:  ${figures.firstTask.toFixed(1)} ms`);
  console.log(`load → picture fitted:          ${figures.fitted.toFixed(1)} ms`);
  console.log(`load → first frame after fit:   ${figures.fittedFrame.toFixed(1)} ms`);
  console.log(`load → histogram sampling start: ${figures.samplingStart.toFixed(1)} ms`);
  console.log(`histogram sampling (draw + read back): ${figures.samplingTime.toFixed(1)} ms`);
  console.log(`load → histogram drawn:         ${figures.histogramDrawn.toFixed(1)} ms`);
  console.log(`fit ratio to the ${FRAME_MS} ms goal: ${(figures.fitted / FRAME_MS).toFixed(2)} (${loadAverage()})`);
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
