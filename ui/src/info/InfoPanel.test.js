import { describe, it, expect, beforeEach } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import InfoPanel from './InfoPanel.vue';
import { toggleInfo } from './panel.js';
import { state, histogramRef, resetState } from '../core/state.js';
import { setLocale } from '../core/i18n.js';
import { imageList } from '../../../tests/ui/imageList.js';

function showPhoto({ name = 'IMG_0001.jpg', exifTags = {}, placeName = null } = {}) {
  state.images = [{ name, path: `/photos/${name}` }];
  state.currentIndex = 0;
  state.naturalSize = { width: 4032, height: 3024 };
  state.fileSize = 1280;
  state.exifTags = exifTags;
  state.placeName = placeName;
}

const rowTexts = (wrapper) =>
  wrapper.findAll('.info-row').map((row) => [row.find('.info-label').text(), row.find('.info-value').text()]);

beforeEach(() => {
  window.localStorage.clear();
  resetState();
  setLocale('en');
});

describe('showing and hiding', () => {
  it('"i" twice returns the panel to its state and stores each step', () => {
    const seen = [];
    for (let i = 0; i < 2; i += 1) {
      toggleInfo();
      seen.push([state.showInfo, window.localStorage.getItem('varlo-showInfo')]);
    }
    expect(seen).toEqual([[true, 'true'], [false, 'false']]);
  });

  it.each([['true', true], ['TRUE', false], ['1', false], [null, false]])(
    'a stored %s shows the panel: %s',
    async (text, visible) => {
      if (text !== null) window.localStorage.setItem('varlo-showInfo', text);
      resetState();
      showPhoto();
      const wrapper = mount(InfoPanel);
      expect(wrapper.classes()).toContain('info-panel');
      expect(wrapper.classes('visible')).toBe(visible);
      toggleInfo();
      await nextTick();
      expect(wrapper.classes('visible')).toBe(!visible);
    },
  );
});

describe('rows', () => {
  it.each([
    ['en', [['File', 'IMG_0001.jpg'], ['Dimensions', '4032 × 3024 px'], ['Size', '1.3 KB'], ['Camera', 'Canon'], ['Location', 'Annecy, France']]],
    ['fr', [['Fichier', 'IMG_0001.jpg'], ['Dimensions', '4032 × 3024 px'], ['Taille', '1.3 KB'], ['Appareil', 'Canon'], ['Lieu', 'Annecy, France']]],
  ])('labels in %s', (language, rows) => {
    setLocale(language);
    showPhoto({
      exifTags: { Make: { description: 'Canon' }, GPSLatitude: { description: 45.5 }, GPSLongitude: { description: 6.125 } },
      placeName: 'Annecy, France',
    });
    const wrapper = mount(InfoPanel);
    expect(rowTexts(wrapper)).toEqual(rows);
    expect(wrapper.find('[data-row="location"] .info-value').attributes('title')).toBe('45.5N, 6.125E');
  });

  it('follows the state: the location row goes when the position does', async () => {
    showPhoto({ exifTags: { GPSLatitude: { description: 45.5 }, GPSLongitude: { description: 6.125 } } });
    const wrapper = mount(InfoPanel);
    expect(wrapper.find('[data-row="location"] .info-value').text()).toBe('45.5N, 6.125E');
    state.exifTags = {};
    await nextTick();
    expect(wrapper.find('[data-row="location"]').exists()).toBe(false);
  });

  it('texts from the file and its metadata are shown as text, never as markup', () => {
    const markup = '<img src=x onerror="window.hacked=1">';
    showPhoto({
      name: '<b>bold</b>.jpg',
      exifTags: { Model: { description: markup }, GPSLatitude: { description: 1 }, GPSLongitude: { description: 2 } },
      placeName: '<script>alert(1)</script>',
    });
    const wrapper = mount(InfoPanel);
    expect(wrapper.find('b').exists()).toBe(false);
    expect(wrapper.find('img').exists()).toBe(false);
    expect(wrapper.find('script').exists()).toBe(false);
    expect(rowTexts(wrapper).map(([, value]) => value)).toEqual(
      expect.arrayContaining(['<b>bold</b>.jpg', markup, '<script>alert(1)</script>']),
    );
  });
});

describe('histogram canvas', () => {
  it('is the last child, 200 × 40, only while there are counts, and is the histogram reference', async () => {
    showPhoto();
    const wrapper = mount(InfoPanel);
    expect(wrapper.find('canvas').exists()).toBe(false);
    state.histogramData = { r: [], g: [], b: [] };
    await nextTick();
    const canvas = wrapper.find('canvas.histogram-canvas');
    expect([canvas.attributes('width'), canvas.attributes('height')]).toEqual(['200', '40']);
    expect(wrapper.element.lastElementChild).toBe(canvas.element);
    expect(histogramRef.value).toBe(canvas.element);
    wrapper.unmount();
    expect(histogramRef.value).toBeNull();
  });
});

describe('place in the main area', () => {
  const images = (count) => imageList(count, '');

  // Its parent (the main area) receives the space that the shown panel covers (the panel's own
  // height is 0 here: nothing is laid out).
  it.each([
    [2, true, false, true, '120px', '120px'],
    [2, true, true, true, '120px', '120px'],
    [1, true, false, true, '0px', '0px'],
    [2, false, false, true, '0px', '0px'],
    [2, true, false, false, '120px', '0px'],
  ])('with %d images, thumbnails %s, mosaic %s, shown %s: bottom %s, space covered %s', async (count, showThumbnails, mosaicActive, showInfo, bottom, space) => {
    Object.assign(state, { images: images(count), showThumbnails, mosaicActive, showInfo, thumbnailsHeight: 120 });
    const wrapper = mount(InfoPanel, { attachTo: document.body });
    const parent = wrapper.element.parentElement;
    await nextTick();
    expect(wrapper.element.style.bottom).toBe(bottom);
    expect(parent.style.getPropertyValue('--info-panel-space')).toBe(space);
    wrapper.unmount();
    expect(parent.style.getPropertyValue('--info-panel-space')).toBe('');
  });

  it('follows the thumbnail bar\'s height', async () => {
    Object.assign(state, { images: images(2), showThumbnails: true, showInfo: true, thumbnailsHeight: 120 });
    const wrapper = mount(InfoPanel);
    state.thumbnailsHeight = 150;
    await nextTick();
    expect(wrapper.element.style.bottom).toBe('150px');
    wrapper.unmount();
  });
});
