import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { imageWrapper, resetState, state } from '../core/state.js';

vi.mock('../info/histogram.js', () => ({ updateHistogram: vi.fn() }));
const { followView } = vi.hoisted(() => ({ followView: vi.fn() }));
vi.mock('./tiles.js', () => ({ followView, drawsTiles: () => false, prepareFullPicture: () => {} }));
const ImageArea = (await import('./ImageArea.vue')).default;

let wrapper;
beforeEach(() => {
  resetState();
  followView.mockClear();
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  wrapper = mount(ImageArea, { attachTo: document.body });
});
afterEach(() => {
  wrapper.unmount();
  vi.restoreAllMocks();
});

describe('the image area', () => {
  it('is the element the fits and the wheel measure, and forgets it when it goes', () => {
    expect(imageWrapper.value).toBe(wrapper.element);
    expect(wrapper.classes()).toContain('image-wrapper');
    wrapper.unmount();
    expect(imageWrapper.value).toBeNull();
    wrapper = mount(ImageArea);
  });

  it('draws the picture at natural size times zoom, moved by the pan offset', async () => {
    Object.assign(state, { imageUrl: 'blob:varlo/1', naturalSize: { width: 400, height: 300 }, zoom: 1.5, panOffset: { x: 12, y: -8 } });
    await wrapper.vm.$nextTick();
    const img = wrapper.find('img.main-image');
    expect(img.attributes('src')).toBe('blob:varlo/1');
    expect(img.attributes('draggable')).toBe('false');
    expect(img.element.style.width).toBe('600px');
    expect(img.element.style.height).toBe('450px');
    expect(img.element.style.transform).toBe('translate(12px, -8px)');
  });

  it('draws the tiles over the picture in a layer of its size, moved by whole pixels, hiding the picture they cover', async () => {
    Object.assign(state, { imageUrl: 'blob:varlo/1', naturalSize: { width: 1100, height: 600 }, zoom: 1.5, panOffset: { x: 12.4, y: -8.6 } });
    await wrapper.vm.$nextTick();
    expect(wrapper.find('.picture-tiles').exists()).toBe(false);
    state.pictureTiles = [
      { key: '0/0/0', url: 'blob:varlo/t1', left: 0, top: 0, width: 46.5, height: 85.3 },
      { key: '0/1/0', url: 'blob:varlo/t2', left: 46.5, top: 0, width: 46.5, height: 85.3 },
    ];
    state.tilesCoverView = true;
    await wrapper.vm.$nextTick();
    const layer = wrapper.find('.picture-tiles').element;
    expect(layer.style.width).toBe('1650px');
    expect(layer.style.height).toBe('900px');
    expect(layer.style.transform).toBe('translate(12px, -9px)');
    const tiles = wrapper.findAll('img.picture-tile');
    expect(tiles.map((tile) => tile.attributes('src'))).toEqual(['blob:varlo/t1', 'blob:varlo/t2']);
    expect(tiles[1].element.style.left).toBe('46.5%');
    expect(tiles[1].element.style.height).toBe('85.3%');
    expect(wrapper.find('img.main-image').classes()).toContain('covered');
  });

  it('has the tiles follow each new picture, zoom and pan', async () => {
    followView.mockClear();
    for (const change of [{ imageUrl: 'blob:varlo/1' }, { zoom: 2 }, { panOffset: { x: 5, y: 5 } }]) {
      Object.assign(state, change);
      await wrapper.vm.$nextTick();
    }
    expect(followView).toHaveBeenCalledTimes(3);
  });

  it.each([
    [1, false, { zoomable: false, dragging: false }],
    [1.25, false, { zoomable: true, dragging: false }],
    [2, true, { zoomable: true, dragging: true }],
  ])('at zoom %d, panning %s, takes the classes %j', async (zoom, isPanning, classes) => {
    Object.assign(state, { zoom, isPanning });
    await wrapper.vm.$nextTick();
    for (const [name, present] of Object.entries(classes)) expect(wrapper.classes().includes(name)).toBe(present);
  });

  it('starts a pan from a mouse-down only when zoomed in', async () => {
    await wrapper.trigger('mousedown', { clientX: 10, clientY: 10 });
    expect(state.isPanning).toBe(false);
    state.zoom = 2;
    await wrapper.trigger('mousedown', { clientX: 10, clientY: 10 });
    expect(state.isPanning).toBe(true);
  });

  it('shows no picture, and no older one, when the image element cannot decode it', async () => {
    Object.assign(state, { imageUrl: 'blob:varlo/2', naturalSize: { width: 400, height: 300 } });
    await wrapper.vm.$nextTick();
    await wrapper.find('img.main-image').trigger('error');
    expect(state.imageUrl).toBeNull();
    expect(state.naturalSize).toEqual({ width: 0, height: 0 });
    expect(wrapper.find('img').exists()).toBe(false);
  });
});
