import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { enableAutoUnmount, mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { resetState, state } from '../core/state.js';
import { stripCellLeft } from '../thumbs/layout.js';
import ThumbnailBar from '../thumbs/ThumbnailBar.vue';
import { imageList } from '../../../tests/ui/imageList.js';

const { loadImageForNavigation } = vi.hoisted(() => ({ loadImageForNavigation: vi.fn(async () => {}) }));
vi.mock('./loading.js', () => ({ loadImageForNavigation }));

const { goNext, goPrev, goTo } = await import('./navigation.js');

enableAutoUnmount(afterEach);

let now = 0;

beforeEach(() => {
  localStorage.clear();
  resetState();
  vi.clearAllMocks();
  // Each case's first move comes long after the last case's: a single press, not a held key.
  now += 10000;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
});

// The real bar, 400 px wide with cells of 80 px, scrolled to `scrollLeft`: where does a move take it?
async function barAt(scrollLeft) {
  const wrapper = mount(ThumbnailBar, { attachTo: document.body });
  await nextTick(); // the bar's own scroll to the current cell when it appears
  const strip = wrapper.find('.thumbnails-scroll').element;
  Object.defineProperty(strip, 'clientWidth', { configurable: true, value: 400 });
  strip.scrollLeft = scrollLeft;
  strip.scrollTo = vi.fn();
  return strip;
}

/** The strip's scroll that centres cell `index` in the 400 px view. */
const centred = (index) => stripCellLeft(index, 80) - 200 + 40;

describe('moving through the images', () => {
  it.each([
    ['the next image, half out on the right', 3, 0, () => goNext(), 4],
    ['the previous image, out on the left', 2, 800, () => goPrev(), 1],
    ['an image far along the list', 0, 0, () => goTo(40), 40],
  ])('the bar follows to %s', async (_, from, scrollLeft, move, to) => {
    Object.assign(state, { images: imageList(50), currentIndex: from });
    const strip = await barAt(scrollLeft);
    await move();
    await nextTick();
    expect(state.currentIndex).toBe(to);
    expect(loadImageForNavigation).toHaveBeenCalledWith(`/p/img${to}.jpg`);
    expect(strip.scrollTo.mock.calls).toEqual([[{ left: centred(to), behavior: 'smooth' }]]);
  });

  it('jumps the bar at once while moves come faster than they settle (a held key)', async () => {
    Object.assign(state, { images: imageList(50), currentIndex: 3 });
    const strip = await barAt(0);
    await goNext();
    now += 30; // the key's next repeat
    await goNext();
    await nextTick();
    expect(state.currentIndex).toBe(5);
    expect(strip.scrollTo.mock.calls.map(([{ behavior }]) => behavior)).toEqual(['smooth', 'instant']);
  });

  it('leaves the bar where it is when the new image\'s cell is in view', async () => {
    Object.assign(state, { images: imageList(50), currentIndex: 1 });
    const strip = await barAt(0);
    await goNext();
    await nextTick();
    expect(state.currentIndex).toBe(2);
    expect(strip.scrollTo).not.toHaveBeenCalled();
  });

  it.each([
    ['the last image', 4, () => goNext()],
    ['the first image', 0, () => goPrev()],
    ['an index outside the list', 2, () => goTo(5)],
    ['an index that is no integer', 2, () => goTo(1.5)],
  ])('does not move from %s', async (_, from, move) => {
    Object.assign(state, { images: imageList(5), currentIndex: from });
    await move();
    expect(state.currentIndex).toBe(from);
    expect(loadImageForNavigation).not.toHaveBeenCalled();
  });
});
