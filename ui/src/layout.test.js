import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { resetState, state } from './core/state.js';

const { startup, tree, wheel } = vi.hoisted(() => ({
  startup: { runStartup: vi.fn(), shutdown: vi.fn() },
  tree: { toggleFileTree: vi.fn() },
  wheel: { handleWheel: vi.fn() },
}));
vi.mock('./shell/startup.js', () => startup);
vi.mock('./browse/tree.js', () => tree);
vi.mock('./view/wheel.js', () => wheel);

const { default: App } = await import('./App.vue');

const REGIONS = [
  'FileTreeSidebar',
  'ViewerToolbar',
  'ImageArea',
  'MosaicView',
  'NavButtons',
  'ThumbnailBar',
  'InfoPanel',
  'EmptyState',
  'SetDefaultHelp',
  'SettingsDialog',
  'SlideshowOverlay',
];

function mountApp() {
  const stubs = Object.fromEntries(REGIONS.map((name) => [name, { name, template: `<div class="stub-${name}" />` }]));
  return mount(App, { global: { stubs } });
}

const shown = (wrapper) => REGIONS.filter((name) => wrapper.find(`.stub-${name}`).exists());
const images = (count) => Array.from({ length: count }, (_, i) => ({ name: `${i}.jpg`, path: `/p/${i}.jpg` }));

beforeEach(() => {
  resetState();
  vi.clearAllMocks();
});
afterEach(() => localStorage.clear());

describe('layout', () => {
  it.each([
    { what: 'no images', set: {}, regions: ['FileTreeSidebar', 'EmptyState'] },
    {
      what: 'one image',
      set: { images: images(1) },
      regions: ['FileTreeSidebar', 'ViewerToolbar', 'ImageArea', 'InfoPanel'],
    },
    {
      what: 'two images on the first',
      set: { images: images(2) },
      regions: ['FileTreeSidebar', 'ViewerToolbar', 'ImageArea', 'NavButtons', 'ThumbnailBar', 'InfoPanel'],
    },
    {
      what: 'two images, thumbnail bar off',
      set: { images: images(2), showThumbnails: false },
      regions: ['FileTreeSidebar', 'ViewerToolbar', 'ImageArea', 'NavButtons', 'InfoPanel'],
    },
    {
      what: 'the mosaic open',
      set: { images: images(3), mosaicActive: true },
      regions: ['FileTreeSidebar', 'ViewerToolbar', 'MosaicView', 'InfoPanel'],
    },
    {
      what: 'the dialogs and the slideshow over the empty screen',
      set: { showSetDefaultHelp: true, showSettings: true, slideshowRunning: true },
      regions: ['FileTreeSidebar', 'EmptyState', 'SetDefaultHelp', 'SettingsDialog', 'SlideshowOverlay'],
    },
  ])('with $what shows its regions', ({ set, regions }) => {
    Object.assign(state, set);
    expect(shown(mountApp())).toEqual(regions);
  });

  it('keeps the dialogs and the slideshow controls after the main area, slideshow last', () => {
    Object.assign(state, { showSetDefaultHelp: true, showSettings: true, slideshowRunning: true });
    const root = mountApp().find('.viewer-container').element;
    const classes = [...root.children].map((child) => child.className);
    expect(classes).toEqual([
      expect.stringContaining('stub-FileTreeSidebar'),
      'main-content',
      'stub-SetDefaultHelp',
      'stub-SettingsDialog',
      'stub-SlideshowOverlay',
    ]);
  });

  it.each([
    [false, false],
    [true, true],
  ])('with the sidebar shown %s the tree button is active %s', (showFileTree, active) => {
    state.showFileTree = showFileTree;
    expect(mountApp().find('.toggle-file-tree-btn').classes('active')).toBe(active);
  });

  it('gives the thumbnail bar its height', () => {
    Object.assign(state, { images: images(2), thumbnailsHeight: 140 });
    expect(mountApp().find('.stub-ThumbnailBar').element.style.height).toBe('140px');
  });

  it('sends the tree button to the tree toggle and the wheel over the main area to the wheel handler', async () => {
    const wrapper = mountApp();
    expect(wrapper.find('.toggle-file-tree-btn').attributes('title')).toMatch(/\(T\)$/);
    await wrapper.find('.toggle-file-tree-btn').trigger('click');
    await wrapper.find('.main-content').trigger('wheel');
    expect(tree.toggleFileTree).toHaveBeenCalledTimes(1);
    expect(wheel.handleWheel).toHaveBeenCalledTimes(1);
  });

  it('starts up when mounted and shuts down when unmounted', () => {
    const wrapper = mountApp();
    expect(startup.runStartup).toHaveBeenCalledTimes(1);
    expect(startup.shutdown).not.toHaveBeenCalled();
    wrapper.unmount();
    expect(startup.shutdown).toHaveBeenCalledTimes(1);
  });
});
