import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { samplingSize, countChannels, histogramPeak, computeHistogram, drawHistogram, updateHistogram } from './histogram.js';
import { state, histogramRef, resetState } from '../core/state.js';

/** A 2D context that records what is drawn: each path's points and the settings at fill/stroke. */
function recordingContext(pixels = null) {
  const log = { paths: [], fills: [], strokes: [], rects: [], drawImage: null };
  let points = [];
  const ctx = {
    globalCompositeOperation: 'source-over',
    globalAlpha: 1,
    fillStyle: '#000',
    strokeStyle: '#000',
    lineWidth: 1,
    clearRect: (...args) => log.rects.push(['clear', ...args]),
    fillRect: (...args) => log.rects.push(['fill', ctx.fillStyle, ctx.globalCompositeOperation, ...args]),
    beginPath: () => { points = []; log.paths.push(points); },
    moveTo: (x, y) => points.push(['M', x, y]),
    lineTo: (x, y) => points.push(['L', x, y]),
    closePath: () => points.push(['Z']),
    fill: () => log.fills.push({ style: ctx.fillStyle, alpha: ctx.globalAlpha, op: ctx.globalCompositeOperation }),
    stroke: () => log.strokes.push({ style: ctx.strokeStyle, alpha: ctx.globalAlpha, op: ctx.globalCompositeOperation, width: ctx.lineWidth }),
    drawImage: (img, x, y, w, h) => { log.drawImage = [x, y, w, h]; },
    getImageData: (x, y, w, h) => ({ data: pixels ?? new Uint8ClampedArray(w * h * 4) }),
  };
  return { ctx, log };
}

function fakeCanvas(ctx, size = {}) {
  return { width: size.width ?? 300, height: size.height ?? 150, getContext: () => ctx };
}

/** RGBA bytes of `count` pixels of one colour. */
function pixelsOf(count, [r, g, b, a = 255]) {
  const data = new Uint8ClampedArray(count * 4);
  for (let i = 0; i < count; i += 1) data.set([r, g, b, a], i * 4);
  return data;
}

function concat(...arrays) {
  const out = new Uint8ClampedArray(arrays.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of arrays) { out.set(a, at); at += a.length; }
  return out;
}

function histogramOf(entries) {
  const data = { r: new Array(256).fill(0), g: new Array(256).fill(0), b: new Array(256).fill(0) };
  for (const [channel, bin, count] of entries) data[channel][bin] = count;
  return data;
}

beforeEach(() => resetState());

describe('sampling size', () => {
  it.each([
    [4000, 3000, 512, 384],
    [6000, 4000, 512, 341],
    [1000, 200, 512, 102],
    [200, 1000, 102, 512],
    [300, 200, 300, 200],
    [512, 512, 512, 512],
    [513, 1, 512, 1],
    [20000, 10, 512, 1],
    [6000, 6000, 512, 512],
    [4032, 3024, 512, 384],
  ])('%i × %i is sampled at %i × %i', (width, height, sampledWidth, sampledHeight) => {
    expect(samplingSize(width, height)).toEqual({ width: sampledWidth, height: sampledHeight });
  });
});

describe('counting', () => {
  it('counts each channel of a known picture; alpha is ignored', () => {
    const pixels = concat(
      pixelsOf(6, [255, 0, 0]),
      pixelsOf(3, [0, 128, 255]),
      pixelsOf(1, [10, 20, 30, 0]),
    );
    const { r, g, b } = countChannels(pixels);
    expect([r[255], r[0], r[10]]).toEqual([6, 3, 1]);
    expect([g[0], g[128], g[20]]).toEqual([6, 3, 1]);
    expect([b[0], b[255], b[30]]).toEqual([6, 3, 1]);
    for (const counts of [r, g, b]) {
      expect(counts).toHaveLength(256);
      expect(counts.reduce((sum, n) => sum + n, 0)).toBe(10);
    }
  });

  it.each([
    ['black and white only', [['r', 0, 900], ['g', 255, 900]], 0],
    ['a mid-tone in one channel', [['r', 0, 900], ['b', 128, 7]], 7],
    ['bins 1 and 254 count', [['g', 1, 4], ['r', 254, 9], ['b', 255, 500]], 9],
  ])('the peak leaves out bins 0 and 255: %s', (_, entries, peak) => {
    expect(histogramPeak(histogramOf(entries))).toBe(peak);
  });

  it('draws the whole picture at the sampling size and counts what it reads back', () => {
    const { ctx, log } = recordingContext(pixelsOf(512 * 384, [200, 100, 50]));
    const canvas = fakeCanvas(ctx);
    const data = computeHistogram({ naturalWidth: 4000, naturalHeight: 3000 }, () => canvas);
    expect([canvas.width, canvas.height]).toEqual([512, 384]);
    expect(log.drawImage).toEqual([0, 0, 512, 384]);
    expect([data.r[200], data.g[100], data.b[50]]).toEqual([512 * 384, 512 * 384, 512 * 384]);
  });

  it.each([
    ['no width', { naturalWidth: 0, naturalHeight: 100 }],
    ['no height', { naturalWidth: 100, naturalHeight: 0 }],
  ])('a picture with %s is not sampled', (_, img) => {
    const factory = vi.fn();
    expect(computeHistogram(img, factory)).toBeNull();
    expect(factory).not.toHaveBeenCalled();
  });

  it('no 2D context: nothing computed', () => {
    expect(computeHistogram({ naturalWidth: 10, naturalHeight: 10 }, () => fakeCanvas(null))).toBeNull();
  });
});

describe('drawing', () => {
  const W = 200;
  const H = 40;

  function draw(data) {
    const { ctx, log } = recordingContext();
    drawHistogram(fakeCanvas(ctx, { width: W, height: H }), data);
    return log;
  }

  it('clears, lays the background, then draws blue, green and red added on top', () => {
    const log = draw(histogramOf([['r', 100, 10], ['g', 100, 5], ['b', 100, 2]]));
    expect(log.rects).toEqual([['clear', 0, 0, W, H], ['fill', 'rgba(0, 0, 0, 0.3)', 'source-over', 0, 0, W, H]]);
    const colours = ['rgba(0, 100, 255, 0.8)', 'rgba(0, 200, 0, 0.8)', 'rgba(255, 50, 50, 0.8)'];
    expect(log.fills).toEqual(colours.map((style) => ({ style, alpha: 0.3, op: 'lighter' })));
    expect(log.strokes).toEqual(colours.map((style) => ({ style, alpha: 1, op: 'lighter', width: 1 })));
  });

  it('each curve has 256 points, 0.78125 px apart, closed along the bottom edge', () => {
    const [blue] = draw(histogramOf([['b', 128, 3]])).paths;
    expect(blue).toHaveLength(256 + 3);
    expect(blue[0]).toEqual(['M', 0, H]);
    expect(blue[1]).toEqual(['L', 0.78125, H]);
    expect(blue[128]).toEqual(['L', 100, 0]);
    expect(blue.slice(-3)).toEqual([['L', W, H], ['L', 0, H], ['Z']]);
  });

  it.each([
    ['pure black', [['r', 0, 1000], ['g', 0, 1000], ['b', 0, 1000]]],
    ['pure white', [['r', 255, 1000], ['g', 255, 1000], ['b', 255, 1000]]],
  ])('a %s picture draws nothing above the bottom edge', (_, entries) => {
    const log = draw(histogramOf(entries));
    const ys = log.paths.flat().filter((step) => step[0] !== 'Z').map((step) => step[2]);
    expect(ys.every((y) => y === H)).toBe(true);
    expect(log.rects).toHaveLength(2);
  });

  it('in a mostly white picture the highest mid-tone reaches the top and 255 runs past it', () => {
    const [, , red] = draw(histogramOf([['r', 255, 5000], ['r', 128, 40], ['r', 64, 10], ['g', 255, 5000], ['b', 255, 5000]])).paths;
    expect(red[128][2]).toBe(0);
    expect(red[64][2]).toBe(H - (10 / 40) * H);
    expect(red[255][2]).toBeLessThan(0);
  });

  it.each([
    ['no canvas', null, histogramOf([])],
    ['no data', 'canvas', null],
  ])('%s: nothing is drawn', (_, canvasKind, data) => {
    const { ctx, log } = recordingContext();
    drawHistogram(canvasKind ? fakeCanvas(ctx) : null, data);
    expect(log.rects).toEqual([]);
  });
});

describe('updateHistogram', () => {
  let createElement;
  let sampling;

  beforeEach(() => {
    sampling = recordingContext(pixelsOf(4, [0, 128, 255]));
    const original = document.createElement.bind(document);
    createElement = vi.spyOn(document, 'createElement').mockImplementation((tag, ...rest) =>
      tag === 'canvas' ? fakeCanvas(sampling.ctx) : original(tag, ...rest));
  });

  afterEach(() => createElement.mockRestore());

  it('returns before any work is done, then sets the counts and draws them on the panel canvas', async () => {
    const panel = recordingContext();
    histogramRef.value = fakeCanvas(panel.ctx, { width: 200, height: 40 });
    const done = updateHistogram({ naturalWidth: 2, naturalHeight: 2 });
    expect(state.histogramData).toBeNull();
    expect(sampling.log.drawImage).toBeNull();
    await done;
    expect(state.histogramData.g[128]).toBe(4);
    expect(panel.log.paths).toHaveLength(3);
  });

  it('a picture with a zero natural size keeps the previous histogram', async () => {
    const previous = histogramOf([['r', 10, 1]]);
    state.histogramData = previous;
    await updateHistogram({ naturalWidth: 0, naturalHeight: 0 });
    expect(state.histogramData).toEqual(previous);
  });

  it('a failure is logged, never thrown, and keeps the previous histogram', async () => {
    const previous = histogramOf([['r', 10, 1]]);
    state.histogramData = previous;
    sampling.ctx.getImageData = () => { throw new DOMException('tainted', 'SecurityError'); };
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      await expect(updateHistogram({ naturalWidth: 2, naturalHeight: 2 })).resolves.toBeUndefined();
      expect(errors).toHaveBeenCalled();
      expect(state.histogramData).toEqual(previous);
    } finally {
      errors.mockRestore();
    }
  });

  it('a picture replaced before its turn is not computed; the newest one is', async () => {
    const first = updateHistogram({ naturalWidth: 2, naturalHeight: 2, id: 'old' });
    const drawn = [];
    sampling.ctx.drawImage = (img) => drawn.push(img.id);
    const second = updateHistogram({ naturalWidth: 2, naturalHeight: 2, id: 'new' });
    await Promise.all([first, second]);
    expect(drawn).toEqual(['new']);
  });
});
