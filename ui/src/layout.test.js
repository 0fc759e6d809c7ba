import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { resetState, state } from './core/state.js';
import { imageList } from '../../tests/ui/imageList.js';

const { startup, tree, wheel, firstScreen } = vi.hoisted(() => ({
  startup: { runStartup: vi.fn(), shutdown: vi.fn(), loadPictureParts: vi.fn() },
  tree: { toggleFileTree: vi.fn() },
  wheel: { handleWheel: vi.fn() },
  firstScreen: { reportPageShown: vi.fn() },
}));
vi.mock('./shell/startup.js', () => startup);
vi.mock('./view/firstScreen.js', () => firstScreen);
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

/** The root, mounted with its first frame on screen (the sidebar is laid out after it). */
async function mountApp() {
  const stubs = Object.fromEntries(REGIONS.map((name) => [name, { name, template: `<div class="stub-${name}" />` }]));
  const wrapper = mount(App, { global: { stubs } });
  await flushPromises();
  return wrapper;
}

const shown = (wrapper) => REGIONS.filter((name) => wrapper.find(`.stub-${name}`).exists());
const images = (count) => imageList(count, '');

beforeEach(() => {
  resetState();
  vi.clearAllMocks();
  firstScreen.reportPageShown.mockResolvedValue(undefined);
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
  ])('with $what shows its regions', async ({ set, regions }) => {
    Object.assign(state, set);
    expect(shown(await mountApp())).toEqual(regions);
  });

  it('keeps the dialogs and the slideshow controls after the main area, slideshow last', async () => {
    Object.assign(state, { showSetDefaultHelp: true, showSettings: true, slideshowRunning: true });
    const root = (await mountApp()).find('.viewer-container').element;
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
  ])('with the sidebar shown %s the tree button is active and pressed %s', async (showFileTree, active) => {
    state.showFileTree = showFileTree;
    const button = (await mountApp()).find('.toggle-file-tree-btn');
    expect(button.classes('active')).toBe(active);
    expect(button.attributes('aria-pressed')).toBe(String(active));
  });

  it.each([
    { what: 'hidden, before the first frame', showFileTree: false, pageShown: false, laidOut: false },
    { what: 'shown, before the first frame', showFileTree: true, pageShown: false, laidOut: true },
    { what: 'hidden, once the first frame is on screen', showFileTree: false, pageShown: true, laidOut: true },
  ])('lays out the sidebar $what: $laidOut', async ({ showFileTree, pageShown, laidOut }) => {
    if (!pageShown) firstScreen.reportPageShown.mockReturnValue(new Promise(() => {}));
    state.showFileTree = showFileTree;
    expect((await mountApp()).find('.stub-FileTreeSidebar').exists()).toBe(laidOut);
  });

  it('gives the thumbnail bar its height', async () => {
    Object.assign(state, { images: images(2), thumbnailsHeight: 140 });
    expect((await mountApp()).find('.stub-ThumbnailBar').element.style.height).toBe('140px');
  });

  it('sends the tree button to the tree toggle and the wheel over the main area to the wheel handler', async () => {
    const wrapper = await mountApp();
    expect(wrapper.find('.toggle-file-tree-btn').attributes('title')).toMatch(/\(T\)$/);
    await wrapper.find('.toggle-file-tree-btn').trigger('click');
    await wrapper.find('.main-content').trigger('wheel');
    expect(tree.toggleFileTree).toHaveBeenCalledTimes(1);
    expect(wheel.handleWheel).toHaveBeenCalledTimes(1);
  });

  it('starts up when mounted and shuts down when unmounted', async () => {
    const wrapper = await mountApp();
    expect(startup.runStartup).toHaveBeenCalledTimes(1);
    expect(startup.shutdown).not.toHaveBeenCalled();
    wrapper.unmount();
    expect(startup.shutdown).toHaveBeenCalledTimes(1);
  });
});
