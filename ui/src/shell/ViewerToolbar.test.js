import { beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';
import SvgIcon from '../icons/SvgIcon.vue';
import { imageList } from '../../../tests/ui/imageList.js';

const { actions } = vi.hoisted(() => ({
  actions: Object.fromEntries([
    'openImageDialog', 'openFolderDialog', 'toggleInfo', 'toggleSettings', 'toggleThumbnails', 'toggleMosaic',
    'toggleFullscreen', 'rotateLeft', 'rotateRight', 'toggleSlideshow', 'selectFitMode', 'selectNaturalSize',
    'zoomIn', 'zoomOut',
  ].map((name) => [name, vi.fn()])),
}));
const pick = (...names) => Object.fromEntries(names.map((name) => [name, actions[name]]));
vi.mock('../browse/opening.js', () => pick('openImageDialog', 'openFolderDialog'));
vi.mock('../info/panel.js', () => pick('toggleInfo'));
vi.mock('./settings.js', () => pick('toggleSettings'));
vi.mock('../thumbs/bar.js', () => pick('toggleThumbnails'));
vi.mock('../thumbs/mosaic.js', () => pick('toggleMosaic'));
vi.mock('../view/fullscreen.js', () => ({ ...pick('toggleFullscreen'), watchFullscreen: vi.fn() }));
vi.mock('../view/rotation.js', () => pick('rotateLeft', 'rotateRight'));
vi.mock('../view/slideshow.js', async (original) => ({ ...(await original()), ...pick('toggleSlideshow') }));
vi.mock('../view/viewport.js', () => pick('selectFitMode', 'selectNaturalSize', 'zoomIn', 'zoomOut'));

const { default: ViewerToolbar } = await import('./ViewerToolbar.vue');

const images = (count) => imageList(count, '');
const iconNames = (wrapper) => wrapper.findAllComponents(SvgIcon).map((icon) => icon.props('name'));
const titles = (wrapper, selector) => wrapper.findAll(selector).map((button) => button.attributes('title'));

beforeEach(() => {
  resetState();
  setLocale('en');
  Object.assign(state, { images: images(3), currentIndex: 1, zoom: 0.5 });
  vi.clearAllMocks();
});

describe('toolbar', () => {
  it('lays out its buttons, readouts and separators in order', () => {
    const wrapper = mount(ViewerToolbar);
    const left = wrapper.find('.toolbar-left');
    expect(left.findAll(':scope > *').map((item) => item.classes()[0])).toEqual([
      'toolbar-btn', 'toolbar-btn', 'toolbar-separator', 'toolbar-btn', 'zoom-level', 'toolbar-btn', 'toolbar-btn',
      'toolbar-btn', 'toolbar-separator', 'toolbar-btn', 'toolbar-btn', 'toolbar-btn', 'toolbar-btn', 'toolbar-btn',
      'image-counter',
    ]);
    expect(wrapper.find('.zoom-level').text()).toBe('50%');
    expect(wrapper.find('.image-counter').text()).toBe('2 / 3');
    expect(wrapper.find('.text-btn').text()).toBe('1:1');
    expect(wrapper.find('.toolbar-right .toolbar-label').text()).toBe('Edit');
    expect(wrapper.findAll('svg').every((svg) => svg.element.children.length > 0)).toBe(true);
  });

  it.each([
    [
      'fitted, with no panel or slideshow',
      { fitMode: true, showThumbnails: false },
      ['openImage', 'openFolder', 'zoomOut', 'zoomIn', 'fitWindow', 'fullscreen', 'info', 'thumbnails', 'mosaic', 'play'],
      ['Fit to window (A)'],
      'Slideshow (S)',
    ],
    [
      'in fullscreen, at natural size, with every panel and the slideshow on',
      {
        fullscreenActive: true, fitMode: false, showInfo: true, showThumbnails: true, mosaicActive: true,
        slideshowRunning: true,
      },
      ['openImage', 'openFolder', 'zoomOut', 'zoomIn', 'fitWindow', 'exitFullscreen', 'info', 'thumbnails', 'mosaic', 'stop'],
      ['Zoom 100% (0)', 'Fullscreen (F)', 'Info (I)', 'Thumbnails (M)', 'Mosaic (G)', 'Stop slideshow (S)'],
      'Stop slideshow (S)',
    ],
  ])('%s shows its icons and marks the active buttons', (_, set, leftIcons, active, slideshowTitle) => {
    Object.assign(state, set);
    const wrapper = mount(ViewerToolbar);
    expect(iconNames(wrapper)).toEqual([...leftIcons, 'settings', 'rotateLeft', 'rotateRight']);
    expect(titles(wrapper, '.toolbar-btn.active')).toEqual(active);
    expect(wrapper.find('.slideshow-btn').attributes('title')).toBe(slideshowTitle);
    // The modes tell their state as pressed or not; the other buttons are plain buttons.
    expect(titles(wrapper, '.toolbar-btn[aria-pressed="true"]')).toEqual(active);
    expect(titles(wrapper, '.toolbar-btn[aria-pressed]').map((title) => title.replace('Stop slideshow', 'Slideshow'))).toEqual(
      ['Zoom 100% (0)', 'Fit to window (A)', 'Fullscreen (F)', 'Info (I)', 'Thumbnails (M)', 'Mosaic (G)', 'Slideshow (S)'],
    );
  });

  it.each([
    [1, true],
    [2, false],
  ])('with %i images the slideshow button is disabled: %s', (count, disabled) => {
    Object.assign(state, { images: images(count), currentIndex: 0 });
    const wrapper = mount(ViewerToolbar);
    expect(wrapper.find('.slideshow-btn').element.disabled).toBe(disabled);
  });

  it.each([
    ['Open image (Ctrl+O)', 'openImageDialog'],
    ['Open folder', 'openFolderDialog'],
    ['Zoom out (-)', 'zoomOut'],
    ['Zoom in (+)', 'zoomIn'],
    ['Zoom 100% (0)', 'selectNaturalSize'],
    ['Fit to window (A)', 'selectFitMode'],
    ['Fullscreen (F)', 'toggleFullscreen'],
    ['Info (I)', 'toggleInfo'],
    ['Thumbnails (M)', 'toggleThumbnails'],
    ['Mosaic (G)', 'toggleMosaic'],
    ['Slideshow (S)', 'toggleSlideshow'],
    ['Settings', 'toggleSettings'],
    ['Rotate left (L)', 'rotateLeft'],
    ['Rotate right (R)', 'rotateRight'],
  ])('"%s" calls %s with no argument, and nothing else', async (title, action) => {
    const wrapper = mount(ViewerToolbar);
    await wrapper.find(`.toolbar-btn[title="${title}"]`).trigger('click');
    expect(actions[action]).toHaveBeenCalledWith();
    const called = Object.keys(actions).filter((name) => actions[name].mock.calls.length > 0);
    expect(called).toEqual([action]);
  });
});
