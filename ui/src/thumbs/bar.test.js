import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { enableAutoUnmount, mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { resetState, state, thumbnailSize, thumbnailsScrollRef } from '../core/state.js';
import { barHeightFor, scrollThumbnailIntoView, startThumbnailsResize, toggleThumbnails } from './bar.js';
import { centringScroll, mosaicGrid, stripCellLeft, stripWidth, visibleItems } from './layout.js';
import ThumbnailBar from './ThumbnailBar.vue';
import { imageList } from '../../../tests/ui/imageList.js';
import { cellsInViewOutward } from './inView.js';

enableAutoUnmount(afterEach);

beforeEach(() => {
  localStorage.clear();
  resetState();
  vi.clearAllMocks();
});

describe('the bar height', () => {
  it.each([
    [900, 700, 200],
    [900, 850, 60],
    [900, 100, 300],
    [900, 840, 60],
    [900, 600, 300],
    [900, 699.6, 200],
  ])('in a window %d px high, a pointer at y=%d gives %d px', (innerHeight, y, height) => {
    expect(barHeightFor(innerHeight, y)).toBe(height);
  });

  it('stores the height at every step of a drag, and only during the drag', () => {
    startThumbnailsResize(new MouseEvent('mousedown', { cancelable: true }));
    const seen = [];
    for (const clientY of [window.innerHeight - 200, window.innerHeight - 10, -1000]) {
      document.dispatchEvent(new MouseEvent('mousemove', { clientY }));
      seen.push(localStorage.getItem('varlo-thumbnailsHeight'));
    }
    document.dispatchEvent(new MouseEvent('mouseup'));
    document.dispatchEvent(new MouseEvent('mousemove', { clientY: window.innerHeight - 150 }));
    expect(seen).toEqual(['200', '60', '300']);
    expect([state.thumbnailsHeight, state.resizingThumbnails]).toEqual([300, false]);
  });

  it.each([
    [100, 80],
    [60, 40],
    [300, 280],
    [50, 40],
  ])('a bar of %d px has cells of %d px', (height, cell) => {
    state.thumbnailsHeight = height;
    expect(thumbnailSize.value).toBe(cell);
  });

  it('switching the bar stores the choice', () => {
    toggleThumbnails();
    expect([state.showThumbnails, localStorage.getItem('varlo-showThumbnails')]).toEqual([false, 'false']);
    toggleThumbnails();
    expect([state.showThumbnails, localStorage.getItem('varlo-showThumbnails')]).toEqual([true, 'true']);
  });
});

describe('cell positions', () => {
  it.each([
    // offset, extent, first, end: cells of 80 px, 8 px apart, from 10 px
    [0, 300, 0, 4],
    [0, 0, 0, 0],
    [90, 88, 1, 2],
    [89, 88, 0, 2],
    [880, 300, 9, 14],
    [100000, 300, 100, 100],
    [-500, 300, 0, 0],
  ])('a strip scrolled to %d showing %d px draws cells %d to %d', (offset, extent, first, end) => {
    expect(visibleItems({ offset, extent, start: 10, stride: 88, length: 80, count: 100 })).toEqual({ first, end });
  });

  it('overscan widens the range within the list', () => {
    expect(visibleItems({ offset: 880, extent: 300, start: 10, stride: 88, length: 80, count: 100, overscan: 4 })).toEqual({ first: 5, end: 18 });
    expect(visibleItems({ offset: 0, extent: 300, start: 10, stride: 88, length: 80, count: 3, overscan: 4 })).toEqual({ first: 0, end: 3 });
  });

  it.each([
    [0, 80, 10],
    [3, 80, 274],
    [2, 40, 106],
  ])('cell %d of %d px starts at %d px', (index, size, left) => {
    expect(stripCellLeft(index, size)).toBe(left);
  });

  it.each([
    [0, 80, 0],
    [1, 80, 100],
    [3, 80, 276],
  ])('%d cells of %d px make a strip %d px wide', (count, size, width) => {
    expect(stripWidth(count, size)).toBe(width);
  });

  it.each([
    ['wholly visible', { position: 100, length: 80, offset: 50, extent: 300 }, null],
    ['touching both edges', { position: 50, length: 300, offset: 50, extent: 300 }, null],
    ['half outside the right edge', { position: 310, length: 80, offset: 0, extent: 350 }, 175],
    ['half outside the left edge', { position: 460, length: 80, offset: 500, extent: 300 }, 350],
    ['far away', { position: 8810, length: 80, offset: 0, extent: 300 }, 8700],
  ])('a cell %s scrolls to %j', (_, cell, target) => {
    expect(centringScroll(cell)).toBe(target);
  });

  it.each([
    [1000, 6, 920 / 6],
    [150, 1, 150],
    [100, 1, 100],
    [315, 1, 315],
    [316, 2, 150],
    [331, 2, 157.5],
  ])('a mosaic %d px wide has %d columns of %d px', (width, columns, cellSize) => {
    const grid = mosaicGrid(width, 200);
    expect(grid.columns).toBe(columns);
    expect(grid.cellSize).toBeCloseTo(cellSize, 6);
    expect(grid.rowStride).toBeCloseTo(cellSize + 16, 6);
    expect(grid.rows).toBe(Math.ceil(200 / columns));
  });
});

describe('the thumbnail strip', () => {
  function stripOf(wrapper, { clientWidth = 400, scrollLeft = 0 } = {}) {
    const strip = wrapper.find('.thumbnails-scroll').element;
    Object.defineProperty(strip, 'clientWidth', { configurable: true, value: clientWidth });
    strip.scrollLeft = scrollLeft;
    strip.scrollTo = vi.fn();
    return strip;
  }

  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('draws only the cells in view, with placeholders for missing thumbnails', async () => {
    state.images = imageList(10000);
    state.thumbnailUrls.set('/p/img1.jpg', 'blob:thumb-1');
    const wrapper = mount(ThumbnailBar, { attachTo: document.body });
    const strip = stripOf(wrapper, { clientWidth: 400 });
    strip.dispatchEvent(new Event('scroll'));
    await nextTick();
    const cells = wrapper.findAll('.thumbnail');
    expect(cells.length).toBeLessThan(20);
    expect(cells[0].find('.thumbnail-placeholder').exists()).toBe(true);
    expect(cells[1].find('img').attributes()).toMatchObject({ src: 'blob:thumb-1', alt: 'img1.jpg' });
    expect(cells[0].classes()).toContain('active');
    expect(wrapper.find('.thumbnails-track').attributes('style')).toContain(`width: ${stripWidth(10000, 80)}px`);

    strip.scrollLeft = stripCellLeft(5000, 80);
    strip.dispatchEvent(new Event('scroll'));
    await nextTick();
    const names = wrapper.findAll('img, .thumbnail-placeholder').length;
    expect(names).toBeLessThan(20);
    expect(wrapper.findAll('.thumbnail').some((cell) => cell.attributes('style').includes(`left: ${stripCellLeft(5000, 80)}px`))).toBe(true);
  });

  it('a thumbnail that arrives redraws its own cell only', async () => {
    state.images = imageList(30);
    const redrawn = [];
    const recordRedraws = {
      renderTriggered() {
        redrawn.push(this.path ?? this.$options.__name);
      },
    };
    const wrapper = mount(ThumbnailBar, { attachTo: document.body, global: { mixins: [recordRedraws] } });
    stripOf(wrapper, { clientWidth: 1000 }).dispatchEvent(new Event('scroll'));
    await nextTick();
    redrawn.length = 0;
    state.thumbnailUrls.set('/p/img2.jpg', 'blob:thumb-2');
    await nextTick();
    expect(redrawn).toEqual(['/p/img2.jpg']);
    expect(wrapper.findAll('.thumbnail')[2].find('img').attributes('src')).toBe('blob:thumb-2');
  });

  it('a click on a cell shows its image', async () => {
    state.images = imageList(5);
    const wrapper = mount(ThumbnailBar, { attachTo: document.body });
    stripOf(wrapper, { clientWidth: 1000 }).dispatchEvent(new Event('scroll'));
    await nextTick();
    await wrapper.findAll('.thumbnail')[3].trigger('click');
    expect(wrapper.emitted('select')).toEqual([[3]]);
  });

  it.each([
    [{ deltaY: 100, deltaX: 0 }, 600],
    [{ deltaY: 0, deltaX: 40 }, 540],
    [{ deltaY: -30, deltaX: 10 }, 480],
  ])('a wheel turn %j moves the strip to %d once and goes no further', async (deltas, scrollLeft) => {
    state.images = imageList(100);
    const wrapper = mount(ThumbnailBar, { attachTo: document.body });
    const strip = stripOf(wrapper, { scrollLeft: 500 });
    const event = new WheelEvent('wheel', { ...deltas, bubbles: true, cancelable: true });
    const mainArea = vi.fn();
    document.body.addEventListener('wheel', mainArea);
    strip.dispatchEvent(event);
    document.body.removeEventListener('wheel', mainArea);
    expect(strip.scrollLeft).toBe(scrollLeft);
    expect(mainArea).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ['half outside the right edge', 4, 0, 400, {}, stripCellLeft(4, 80) - 200 + 40, 'smooth'],
    ['fully visible', 2, 0, 400, {}, null],
    ['left of the view', 1, 800, 400, {}, stripCellLeft(1, 80) - 200 + 40, 'smooth'],
    ['outside the view, at once (a held key)', 4, 0, 400, { instant: true }, stripCellLeft(4, 80) - 200 + 40, 'instant'],
    ['fully visible, at once', 2, 0, 400, { instant: true }, null],
  ])('bringing a cell %s into view', async (_, index, scrollLeft, clientWidth, how, target, behavior) => {
    state.images = imageList(50);
    const wrapper = mount(ThumbnailBar, { attachTo: document.body });
    await nextTick(); // the bar's own scroll to the current cell when it appears
    const strip = stripOf(wrapper, { clientWidth, scrollLeft });
    await scrollThumbnailIntoView(index, how);
    expect(strip.scrollTo.mock.calls).toEqual(target === null ? [] : [[{ left: target, behavior }]]);
  });

  it.each([
    ['inside the view where the scroll goes starts no other scroll', 6, []],
    ['beyond the view where the scroll goes scrolls on from there', 8, [[{ left: stripCellLeft(8, 80) - 200 + 40, behavior: 'smooth' }]]],
  ])('during a smooth scroll, a cell %s', async (_, next, calls) => {
    state.images = imageList(50);
    const wrapper = mount(ThumbnailBar, { attachTo: document.body });
    await nextTick();
    const strip = stripOf(wrapper, { clientWidth: 400, scrollLeft: 0 });
    Object.defineProperty(strip, 'scrollWidth', { configurable: true, value: stripWidth(50, 80) });
    await scrollThumbnailIntoView(5);
    expect(strip.scrollTo.mock.calls).toEqual([[{ left: stripCellLeft(5, 80) - 200 + 40, behavior: 'smooth' }]]);
    strip.scrollTo.mockClear();
    // The strip has not moved yet: a held key's next press comes while it is on its way.
    await scrollThumbnailIntoView(next);
    expect(strip.scrollTo.mock.calls).toEqual(calls);
  });

  it('a bar that appears brings the current cell into view', async () => {
    state.images = imageList(50);
    state.currentIndex = 30;
    const scrollTo = vi.spyOn(HTMLElement.prototype, 'scrollTo').mockImplementation(() => {});
    mount(ThumbnailBar, { attachTo: document.body });
    await nextTick();
    expect(scrollTo).toHaveBeenCalledWith({ left: expect.any(Number), behavior: 'smooth' });
    scrollTo.mockRestore();
  });

  it('tells the thumbnail run the cells in view, those where a smooth scroll goes as soon as it starts', async () => {
    state.images = imageList(50);
    const wrapper = mount(ThumbnailBar, { attachTo: document.body });
    await nextTick();
    const strip = stripOf(wrapper, { clientWidth: 400 });
    Object.defineProperty(strip, 'scrollWidth', { configurable: true, value: stripWidth(50, 80) });
    strip.dispatchEvent(new Event('scroll'));
    await nextTick();
    expect(cellsInViewOutward(0, 50)).toEqual([0, 1, 2, 3, 4]);
    state.currentIndex = 30;
    await scrollThumbnailIntoView(30);
    await nextTick();
    expect(cellsInViewOutward(30, 50)).toEqual([30, 29, 31, 28, 32]);
    strip.scrollLeft = 700; // on its way
    strip.dispatchEvent(new Event('scroll'));
    await nextTick();
    expect(cellsInViewOutward(30, 50)).toEqual([30, 29, 31, 28, 32]);
    wrapper.unmount();
    expect(cellsInViewOutward(30, 50)).toEqual([]);
  });

  it('does nothing while the bar is hidden', async () => {
    state.images = imageList(5);
    thumbnailsScrollRef.value = null;
    await expect(scrollThumbnailIntoView(3)).resolves.toBeUndefined();
  });
});
