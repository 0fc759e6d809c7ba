import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const loads = [];
vi.mock('./loading.js', () => ({
  loadImageForNavigation: vi.fn((path) => {
    loads.push(path);
    return Promise.resolve();
  }),
}));
vi.mock('../thumbs/bar.js', () => ({ scrollThumbnailIntoView: vi.fn() }));

const { plain, resetState, state } = await import('../core/state.js');
const navigation = await import('./navigation.js');
const slideshow = await import('./slideshow.js');

const images = (n) => Array.from({ length: n }, (_, i) => ({ name: `${i}.jpg`, path: `/p/${i}.jpg` }));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetState();
  loads.length = 0;
});
afterEach(() => {
  slideshow.stopSlideshow();
  vi.useRealTimers();
});

describe('navigation', () => {
  it.each([
    ['next in the middle', 1, 'goNext', [], 2, ['/p/2.jpg']],
    ['next on the last', 2, 'goNext', [], 2, []],
    ['previous on the first', 0, 'goPrev', [], 0, []],
    ['previous in the middle', 1, 'goPrev', [], 0, ['/p/0.jpg']],
    ['to the current index reloads', 1, 'goTo', [1], 1, ['/p/1.jpg']],
    ['to -1 does nothing', 1, 'goTo', [-1], 1, []],
    ['to the length does nothing', 1, 'goTo', [3], 1, []],
    ['to a fraction does nothing', 1, 'goTo', [1.5], 1, []],
  ])('%s', async (_, start, operation, args, index, loaded) => {
    state.images = images(3);
    state.currentIndex = start;
    await navigation[operation](...args);
    expect(state.currentIndex).toBe(index);
    expect(loads).toEqual(loaded);
  });
});

describe('slideshow', () => {
  it('does not start with one image', () => {
    state.images = images(1);
    slideshow.startSlideshow();
    expect(state.slideshowRunning).toBe(false);
    expect(plain.slideshowTimer).toBe(null);
  });

  it('advances each delay and wraps from the last image to the first', async () => {
    state.images = images(3);
    state.currentIndex = 1;
    slideshow.startSlideshow();
    await vi.advanceTimersByTimeAsync(2999);
    expect(state.currentIndex).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.currentIndex).toBe(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(state.currentIndex).toBe(0);
    expect(loads).toEqual(['/p/2.jpg', '/p/0.jpg']);
  });

  it('resuming after a pause at 2.9 s waits a whole delay', async () => {
    state.images = images(3);
    slideshow.startSlideshow();
    await vi.advanceTimersByTimeAsync(2900);
    slideshow.toggleSlideshowPause();
    expect(plain.slideshowTimer).toBe(null);
    await vi.advanceTimersByTimeAsync(10000);
    expect(state.currentIndex).toBe(0);
    slideshow.toggleSlideshowPause();
    await vi.advanceTimersByTimeAsync(2999);
    expect(state.currentIndex).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.currentIndex).toBe(1);
  });

  it('stop cancels the armed timer', async () => {
    state.images = images(3);
    slideshow.startSlideshow();
    slideshow.stopSlideshow();
    expect(state.slideshowRunning).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(10000);
    expect(state.currentIndex).toBe(0);
  });

  it('a delay change affects the next timer only', async () => {
    state.images = images(4);
    slideshow.startSlideshow();
    slideshow.setSlideshowDelay(5000);
    expect(localStorage.getItem('varlo-slideshowDelay')).toBe('5000');
    await vi.advanceTimersByTimeAsync(3000);
    expect(state.currentIndex).toBe(1);
    await vi.advanceTimersByTimeAsync(4999);
    expect(state.currentIndex).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.currentIndex).toBe(2);
  });

  it('never arms more than one timer, whatever is pressed', async () => {
    state.images = images(3);
    slideshow.startSlideshow();
    slideshow.startSlideshow();
    slideshow.toggleSlideshowPause();
    slideshow.toggleSlideshowPause();
    slideshow.toggleSlideshowPause();
    slideshow.toggleSlideshowPause();
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(vi.getTimerCount()).toBe(1);
    expect(state.currentIndex).toBe(1);
  });

  it('times the next slide from when the slow picture is shown', async () => {
    const { loadImageForNavigation } = await import('./loading.js');
    let finish;
    loadImageForNavigation.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    state.images = images(5);
    slideshow.startSlideshow();
    await vi.advanceTimersByTimeAsync(3000);
    expect(state.currentIndex).toBe(1);
    await vi.advanceTimersByTimeAsync(9000); // the picture is still loading: no further slide
    expect(state.currentIndex).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
    finish();
    await vi.advanceTimersByTimeAsync(2999);
    expect(state.currentIndex).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.currentIndex).toBe(2);
  });

  it('a slide in flight when the show is paused arms nothing', async () => {
    const { loadImageForNavigation } = await import('./loading.js');
    let finish;
    loadImageForNavigation.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    state.images = images(3);
    slideshow.startSlideshow();
    await vi.advanceTimersByTimeAsync(3000);
    slideshow.toggleSlideshowPause();
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('texts and limits', () => {
  it.each([
    [1000, 1000, 2000, '1s'],
    [10000, 9000, 10000, '10s'],
    [2500, 1500, 3500, '3s'],
    [3000, 2000, 4000, '3s'],
  ])('delay %i: shorter %i, longer %i, reads %s', (ms, shorter, longer, text) => {
    expect(slideshow.shorterDelay(ms)).toBe(shorter);
    expect(slideshow.longerDelay(ms)).toBe(longer);
    expect(slideshow.delayText(ms)).toBe(text);
  });

  it.each([
    [0.125, '13%'],
    [1, '100%'],
    [0.1, '10%'],
    [2.345, '235%'],
  ])('zoom %f reads %s', (zoom, text) => {
    expect(slideshow.zoomText(zoom)).toBe(text);
  });
});
