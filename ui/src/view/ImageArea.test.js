import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { imageWrapper, resetState, state } from '../core/state.js';

vi.mock('../info/histogram.js', () => ({ updateHistogram: vi.fn() }));
const ImageArea = (await import('./ImageArea.vue')).default;

let wrapper;
beforeEach(() => {
  resetState();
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
