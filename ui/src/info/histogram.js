// The RGB histogram of the displayed picture: sampled small, counted per channel, drawn as three
// additive curves on the panel's 200 x 40 canvas.
//
// The work waits until the loaded picture has been fitted and painted, so showing and fitting the
// picture never waits for it; any failure in it is logged and leaves the fit alone.
import { nextTick } from 'vue';
import { state, histogramRef } from '../core/state.js';
import { LOG_PREFIX } from '../core/log.js';
import { newestWins } from '../core/newest.js';

const MAX_SAMPLE_SIDE = 512;

/** Channels in drawing order: each is added on top of the ones before it. */
const CHANNELS = [
  { name: 'b', colour: 'rgba(0, 100, 255, 0.8)' },
  { name: 'g', colour: 'rgba(0, 200, 0, 0.8)' },
  { name: 'r', colour: 'rgba(255, 50, 50, 0.8)' },
];

/** The sampling size: the longer side brought down to 512 px, smaller pictures kept as they are. */
export function samplingSize(width, height) {
  const longer = Math.max(width, height);
  if (longer <= MAX_SAMPLE_SIDE) return { width, height };
  // Integer products first: floor(4000 * (512 / 4000)) would risk 511 through rounding. A very
  // thin picture keeps at least one row or column, since an empty canvas cannot be read back.
  const side = (length) => Math.max(1, Math.floor((length * MAX_SAMPLE_SIDE) / longer));
  return { width: side(width), height: side(height) };
}

/** Counts of each red, green and blue value in 8-bit RGBA pixels; alpha is ignored. */
export function countChannels(rgba) {
  const r = new Array(256).fill(0);
  const g = new Array(256).fill(0);
  const b = new Array(256).fill(0);
  for (let i = 0; i < rgba.length; i += 4) {
    r[rgba[i]] += 1;
    g[rgba[i + 1]] += 1;
    b[rgba[i + 2]] += 1;
  }
  return { r, g, b };
}

/** The largest count among the bins 1 to 254 of all channels (pure black and white left out). */
export function histogramPeak({ r, g, b }) {
  let peak = 0;
  for (const counts of [r, g, b]) {
    for (let i = 1; i < 255; i += 1) peak = Math.max(peak, counts[i]);
  }
  return peak;
}

/** The curve's height at a bin: the peak reaches the top; with no peak every point lies at the bottom. */
function curveY(count, peak, height) {
  return peak > 0 ? height - (count / peak) * height : height;
}

/** Draws `data` on the canvas; nothing when either is missing. */
export function drawHistogram(canvas, data) {
  const ctx = canvas && data ? canvas.getContext('2d') : null;
  if (!ctx) return;
  const { width, height } = canvas;
  ctx.globalCompositeOperation = 'source-over';
  ctx.globalAlpha = 1;
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = 'rgba(0, 0, 0, 0.3)';
  ctx.fillRect(0, 0, width, height);

  const peak = histogramPeak(data);
  for (const { name, colour } of CHANNELS) {
    const counts = data[name];
    ctx.beginPath();
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.globalCompositeOperation = 'lighter';
    for (let i = 0; i < 256; i += 1) {
      const x = (i * width) / 256;
      const y = curveY(counts[i], peak, height);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.lineTo(width, height);
    ctx.lineTo(0, height);
    ctx.closePath();
    ctx.fillStyle = colour;
    ctx.globalAlpha = 0.3;
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.stroke();
  }
}

/**
 * Counts the picture's channels on a sampling canvas; null when the picture has no size or no
 * 2D context can be had.
 */
export function computeHistogram(img, createCanvas = () => document.createElement('canvas')) {
  if (!img.naturalWidth || !img.naturalHeight) return null;
  const canvas = createCanvas();
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) return null;
  const { width, height } = samplingSize(img.naturalWidth, img.naturalHeight);
  canvas.width = width;
  canvas.height = height;
  ctx.drawImage(img, 0, 0, width, height);
  return countChannels(ctx.getImageData(0, 0, width, height).data);
}

/**
 * Runs `work` once the picture has been fitted and painted: the load handling fits it on a short
 * timer, which has run by the second animation frame after the load; the task after that frame
 * comes once it has been painted.
 */
function afterFitPainted(work) {
  return new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(work()), 0)));
  });
}

const requests = newestWins();

/**
 * Computes and draws the histogram of a picture that has just loaded. Returns at once; the
 * promise settles when the histogram is drawn, superseded by a newer picture, or given up.
 */
export function updateHistogram(img) {
  const request = requests.take();
  return afterFitPainted(async () => {
    if (!requests.isNewest(request)) return;
    try {
      const data = computeHistogram(img);
      if (!data) return;
      state.histogramData = data;
      await nextTick();
      drawHistogram(histogramRef.value, data);
    } catch (error) {
      console.error(`${LOG_PREFIX}Histogram failed:`, error);
    }
  });
}
