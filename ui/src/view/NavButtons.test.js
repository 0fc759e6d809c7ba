import { beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';
import SvgIcon from '../icons/SvgIcon.vue';
import { goNext, goPrev } from './navigation.js';
import { imageList } from '../../../tests/ui/imageList.js';

vi.mock('./navigation.js', () => ({ goNext: vi.fn(), goPrev: vi.fn() }));

const { default: NavButtons } = await import('./NavButtons.vue');

const images = (count) => imageList(count, '');

beforeEach(() => {
  resetState();
  setLocale('en');
  vi.clearAllMocks();
});

describe('navigation buttons', () => {
  it.each([
    [0, 3, ['nav-next']],
    [1, 3, ['nav-prev', 'nav-next']],
    [2, 3, ['nav-prev']],
    [0, 1, []],
  ])('at image %i of %i shows %j', (currentIndex, count, sides) => {
    Object.assign(state, { images: images(count), currentIndex });
    const wrapper = mount(NavButtons);
    expect(wrapper.findAll('.nav-btn').map((button) => button.classes()[1])).toEqual(sides);
  });

  it.each([
    ['.nav-prev', 'Previous image (←)', 'previous', goPrev],
    ['.nav-next', 'Next image (→)', 'next', goNext],
  ])('%s is titled %j, draws %j and calls its move', async (selector, title, icon, move) => {
    Object.assign(state, { images: images(3), currentIndex: 1 });
    const button = mount(NavButtons).find(selector);
    expect(button.attributes('title')).toBe(title);
    expect(button.findComponent(SvgIcon).props('name')).toBe(icon);
    await button.trigger('click');
    expect(move).toHaveBeenCalledWith();
  });
});
