import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { imageWrapper, resetState, state } from '../core/state.js';

const { updateHistogram, naturalSizeOf } = vi.hoisted(() => ({
  updateHistogram: vi.fn(),
  naturalSizeOf: vi.fn(async (img) => ({ width: img.naturalWidth, height: img.naturalHeight })),
}));
vi.mock('../info/histogram.js', () => ({ updateHistogram }));
vi.mock('../media/picture.js', () => ({ naturalSizeOf, screenPictureAt: () => undefined }));

const {
  fitScale, naturalOrShrunk, zoomedIn, zoomedOut, fitToWindow, fitIfLarger, selectNaturalSize,
  selectFitMode, zoomIn, zoomOut, handleImageLoad, pictureBox, fitZoom,
} = await import('./viewport.js');

const AREA = { width: 1200, height: 948 }; // 900 px high below the toolbar

function showArea({ width, height } = AREA) {
  imageWrapper.value = { clientWidth: width, clientHeight: height };
}

beforeEach(() => {
  localStorage.clear();
  resetState();
  updateHistogram.mockClear();
});

describe('fit rules', () => {
  it.each([
    // natural size, fit scale, natural-size scale
    [{ width: 4000, height: 3000 }, 0.3, 0.3],
    [{ width: 200, height: 100 }, 6, 1],
    [{ width: 1200, height: 900 }, 1, 1],
    [{ width: 100, height: 1800 }, 0.5, 0.5],
    [{ width: 24, height: 18 }, 50, 1], // no upper bound: a fitted zoom may pass 10
  ])('%j in 1200 x 948: fit %d, natural size %d', (natural, fit, shrunk) => {
    expect(fitScale(AREA, natural)).toBeCloseTo(fit, 10);
    expect(naturalOrShrunk(AREA, natural)).toBeCloseTo(shrunk, 10);
  });
});

describe('zoom steps', () => {
  it.each([
    [1, 1.25, 0.8],
    [9, 10, 7.2],
    [12, 10, 9.6], // a fitted zoom above the limit: zooming in lowers it
    [0.11, 0.1375, 0.1],
    [0.1, 0.125, 0.1],
    [10, 10, 8],
  ])('from %d: in %d, out %d', (zoom, zoomInResult, zoomOutResult) => {
    expect(zoomedIn(zoom)).toBeCloseTo(zoomInResult, 10);
    expect(zoomedOut(zoom)).toBeCloseTo(zoomOutResult, 10);
  });

  it('leaves the pan and the fit mode alone', () => {
    Object.assign(state, { zoom: 2, panOffset: { x: 30, y: -10 }, fitMode: true });
    zoomIn();
    zoomOut();
    zoomOut();
    expect(state.zoom).toBeCloseTo(1.6, 10);
    expect(state.panOffset).toEqual({ x: 30, y: -10 });
    expect(state.fitMode).toBe(true);
  });
});

describe('fit operations on the displayed picture', () => {
  it.each([
    ['fitToWindow', fitToWindow, { width: 4000, height: 3000 }, 0.3, null],
    ['fitToWindow', fitToWindow, { width: 200, height: 100 }, 6, null],
    ['fitIfLarger', fitIfLarger, { width: 4000, height: 3000 }, 0.3, null],
    ['fitIfLarger', fitIfLarger, { width: 200, height: 100 }, 1, null],
    ['selectFitMode', selectFitMode, { width: 200, height: 100 }, 6, 'true'],
    ['selectNaturalSize', selectNaturalSize, { width: 4000, height: 3000 }, 0.3, 'false'],
    ['selectNaturalSize', selectNaturalSize, { width: 200, height: 100 }, 1, 'false'],
  ])('%s with %j gives zoom %d and stores %s', (_, operation, natural, zoom, stored) => {
    showArea();
    Object.assign(state, { naturalSize: natural, zoom: 3, panOffset: { x: 5, y: 5 } });
    operation();
    expect(state.zoom).toBeCloseTo(zoom, 10);
    expect(state.panOffset).toEqual({ x: 0, y: 0 });
    expect(localStorage.getItem('varlo-fitMode')).toBe(stored);
  });

  it.each([
    ['before the first picture', { width: 0, height: 0 }, true],
    ['while the mosaic replaces the image area', { width: 4000, height: 3000 }, false],
  ])('%s the fits do nothing and natural size means zoom 1', (_, natural, areaShown) => {
    if (areaShown) showArea();
    Object.assign(state, { naturalSize: natural, zoom: 2.5, panOffset: { x: 7, y: 7 } });
    fitToWindow();
    fitIfLarger();
    expect(state.zoom).toBe(2.5);
    expect(state.panOffset).toEqual({ x: 7, y: 7 });
    selectNaturalSize();
    expect(state.zoom).toBe(1);
    expect(state.panOffset).toEqual({ x: 0, y: 0 });
  });

  it('keeps a fitted zoom when the area grows until fit mode is chosen again', () => {
    showArea();
    state.naturalSize = { width: 4000, height: 3000 };
    selectFitMode();
    showArea({ width: 1920, height: 1248 }); // fullscreen: 1200 px below the toolbar
    expect(state.zoom).toBeCloseTo(0.3, 10);
    selectFitMode();
    expect(state.zoom).toBeCloseTo(0.4, 10);
  });
});

describe('a picture that has loaded', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [true, 6],
    [false, 1],
  ])('is measured, passed to the histogram and fitted 10 ms later (fit mode %s: zoom %d)', async (fitMode, zoom) => {
    showArea();
    Object.assign(state, { fitMode, imageUrl: 'blob:varlo/1', displayedPath: '/photos/a.png' });
    const img = { naturalWidth: 200, naturalHeight: 100 };
    await handleImageLoad({ target: img });
    expect(naturalSizeOf).toHaveBeenLastCalledWith(img, '/photos/a.png');
    expect(state.naturalSize).toEqual({ width: 200, height: 100 });
    expect(updateHistogram).toHaveBeenLastCalledWith(img);
    expect(state.zoom).toBe(1); // drawn at natural size until the fit
    vi.advanceTimersByTime(9);
    expect(state.zoom).toBe(1);
    vi.advanceTimersByTime(1);
    expect(state.zoom).toBeCloseTo(zoom, 10);
  });

  it('is not measured when a newer picture replaced it while it was measured', async () => {
    showArea();
    Object.assign(state, { imageUrl: 'blob:varlo/1', naturalSize: { width: 40, height: 30 } });
    let measured;
    naturalSizeOf.mockImplementationOnce(() => new Promise((resolve) => { measured = resolve; }));
    const loading = handleImageLoad({ target: { naturalWidth: 200, naturalHeight: 100 } });
    state.imageUrl = 'blob:varlo/2';
    measured({ width: 200, height: 100 });
    await loading;
    vi.advanceTimersByTime(20);
    expect(state.naturalSize).toEqual({ width: 40, height: 30 });
    expect(updateHistogram).not.toHaveBeenCalled();
    expect(state.zoom).toBe(1);
  });
});

describe('the box a screen picture is made for', () => {
  it.each([
    ['the image area below the toolbar', { clientWidth: 1200, clientHeight: 948 }, 1, { width: 1200, height: 900 }],
    ['in device pixels', { clientWidth: 1200, clientHeight: 948 }, 2, { width: 2400, height: 1800 }],
    ['the window while the area is not laid out', { clientWidth: 0, clientHeight: 0 }, 1, { width: 1024, height: 768 }],
    ['the window before the area exists', null, 1, { width: 1024, height: 768 }],
  ])('%s', (_, wrapper, ratio, box) => {
    vi.stubGlobal('innerWidth', 1024);
    vi.stubGlobal('innerHeight', 768);
    expect(pictureBox(wrapper, ratio)).toEqual(box);
    vi.unstubAllGlobals();
  });
});

describe('the zoom a picture is placed at before it is first drawn', () => {
  it.each([
    ['fit mode enlarges a small picture', true, { width: 200, height: 100 }, 6],
    ['natural-size mode keeps it', false, { width: 200, height: 100 }, 1],
    ['both shrink a large one', false, { width: 4000, height: 3000 }, 0.3],
  ])('%s', (_, fitMode, natural, zoom) => {
    imageWrapper.value = { clientWidth: 1200, clientHeight: 948 };
    Object.assign(state, { fitMode, naturalSize: natural });
    expect(fitZoom()).toBeCloseTo(zoom);
  });

  it('gives none while the image area is missing', () => {
    imageWrapper.value = null;
    state.naturalSize = { width: 200, height: 100 };
    expect(fitZoom()).toBeNull();
  });
});
