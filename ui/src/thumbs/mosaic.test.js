import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { enableAutoUnmount, mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { resetState, state } from '../core/state.js';
import { scrollMosaicByWheel, toggleMosaic } from './mosaic.js';
import MosaicView from './MosaicView.vue';
import { imageList } from '../../../tests/ui/imageList.js';


enableAutoUnmount(afterEach);

// A mosaic 836 px wide inside its padding (5 columns of 154.4 px, rows 170.4 px apart) and 600 px high.
const GRID_WIDTH = 836;
const ROW_STRIDE = (836 - 4 * 16) / 5 + 16;
const CELL = ROW_STRIDE - 16;

let scrollTo;

function sized(wrapper, scrollTop = 0) {
  const view = wrapper.find('.mosaic-view').element;
  const grid = wrapper.find('.mosaic-grid').element;
  Object.defineProperty(view, 'clientHeight', { configurable: true, value: 600 });
  Object.defineProperty(grid, 'clientWidth', { configurable: true, value: GRID_WIDTH });
  view.scrollTop = scrollTop;
  view.dispatchEvent(new Event('scroll'));
  return view;
}

beforeEach(() => {
  resetState();
  vi.clearAllMocks();
  scrollTo = vi.spyOn(HTMLElement.prototype, 'scrollTo').mockImplementation(() => {});
});

afterEach(() => {
  scrollTo.mockRestore();
  document.body.innerHTML = '';
});

describe('the mosaic', () => {
  it('draws only the rows in view, with the names and placeholders', async () => {
    state.images = imageList(10000);
    state.thumbnailUrls.set('/p/img6.jpg', 'blob:six');
    const wrapper = mount(MosaicView, { attachTo: document.body });
    sized(wrapper);
    await nextTick();
    const cells = wrapper.findAll('.mosaic-item');
    expect(cells.length).toBe(5 * 6); // four rows in view, two more below
    expect(cells[0].find('.mosaic-name').text()).toBe('img0.jpg');
    expect(cells[0].find('.mosaic-placeholder').exists()).toBe(true);
    expect(wrapper.findAll('.mosaic-item.active').map((cell) => cell.element)).toEqual([cells[0].element]);
    expect(cells[6].find('img').attributes()).toMatchObject({ src: 'blob:six', alt: 'img6.jpg' });
    const rows = Math.ceil(10000 / 5);
    expect(Number.parseFloat(wrapper.find('.mosaic-grid').element.style.paddingBottom)).toBeCloseTo((rows - 6) * ROW_STRIDE, 3);

    sized(wrapper, 60 + 1000 * ROW_STRIDE);
    await nextTick();
    const shown = wrapper.findAll('.mosaic-name').map((name) => name.text());
    expect(shown).toContain('img5000.jpg');
    expect(shown.length).toBeLessThanOrEqual(5 * 8);
    expect(Number.parseFloat(wrapper.find('.mosaic-grid').element.style.paddingTop)).toBeCloseTo(998 * ROW_STRIDE, 3);
  });

  it('opening it centres the current cell, also when the view comes later (its first opening loads it)', async () => {
    state.images = imageList(200);
    state.currentIndex = 49;
    toggleMosaic();
    expect(state.mosaicActive).toBe(true);
    await nextTick();
    await nextTick();
    const wrapper = mount(MosaicView, { attachTo: document.body });
    sized(wrapper);
    await nextTick();
    await nextTick();
    const top = 60 + 9 * ROW_STRIDE; // the 50th image is in the tenth row
    expect(scrollTo).toHaveBeenLastCalledWith({ top: top - 300 + CELL / 2, behavior: 'smooth' });
    toggleMosaic();
    expect(state.mosaicActive).toBe(false);
  });

  it.each([
    ['a cell below the view', 0, 20, 60 + 4 * ROW_STRIDE - 300 + CELL / 2],
    ['a cell above the view', 60 + 10 * ROW_STRIDE, 20, 60 + 4 * ROW_STRIDE - 300 + CELL / 2],
    ['a wholly visible cell', 0, 7, null],
  ])('%s that becomes current is centred', async (_, scrollTop, index, target) => {
    state.images = imageList(200);
    state.mosaicActive = true;
    const wrapper = mount(MosaicView, { attachTo: document.body });
    sized(wrapper, scrollTop);
    await nextTick();
    scrollTo.mockClear();
    state.currentIndex = index;
    await nextTick();
    await nextTick();
    expect(scrollTo.mock.calls).toEqual(target === null ? [] : [[{ top: target, behavior: 'smooth' }]]);
  });

  it('a click on a cell shows its image and closes the mosaic', async () => {
    state.images = imageList(20);
    state.mosaicActive = true;
    const wrapper = mount(MosaicView, { attachTo: document.body });
    sized(wrapper);
    await nextTick();
    await wrapper.findAll('.mosaic-item')[12].trigger('click');
    expect(wrapper.emitted('select')).toEqual([[12]]);
    expect(state.mosaicActive).toBe(false);
  });

  it.each([
    [{ deltaY: 120, deltaX: 0 }, false],
    [{ deltaY: 30, deltaX: 30 }, false],
    [{ deltaY: 5, deltaX: 60 }, true],
  ])('a wheel turn %j reaches the main area: %s', (deltas, reaches) => {
    const mainArea = vi.fn();
    const view = document.createElement('div');
    document.body.append(view);
    view.addEventListener('wheel', scrollMosaicByWheel);
    document.body.addEventListener('wheel', mainArea);
    view.dispatchEvent(new WheelEvent('wheel', { ...deltas, bubbles: true, cancelable: true }));
    document.body.removeEventListener('wheel', mainArea);
    expect(mainArea).toHaveBeenCalledTimes(reaches ? 1 : 0);
  });
});
