import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { enableAutoUnmount, mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';
import FileTreeSidebar from './FileTreeSidebar.vue';

enableAutoUnmount(afterEach);

beforeEach(() => {
  resetState();
  Object.assign(state, {
    treeRoot: '/home/anna',
    quickAccess: [
      { name: 'anna', path: '/home/anna', icon: 'home' },
      { name: 'Ordinateur', path: '/', icon: 'disk' },
    ],
  });
});
afterEach(() => setLocale('en'));

describe('the sidebar', () => {
  it('is inert while hidden (out of the focus order and the accessibility tree), and only then', async () => {
    const aside = mount(FileTreeSidebar).find('aside');
    expect(aside.element.inert).toBe(true);
    state.showFileTree = true;
    await nextTick();
    expect(aside.element.inert).toBe(false);
    state.showFileTree = false;
    await nextTick();
    expect(aside.element.inert).toBe(true);
  });

  it.each([
    ['en', ['Remove anna from quick access', 'Remove Ordinateur from quick access'], 'Remove'],
    ['fr', ['Retirer anna des accès rapides', 'Retirer Ordinateur des accès rapides'], 'Retirer'],
  ])('names each remove button after its entry (%s)', (language, labels, tooltip) => {
    setLocale(language);
    const buttons = mount(FileTreeSidebar).findAll('.quick-access-remove');
    expect(buttons.map((button) => button.attributes('aria-label'))).toEqual(labels);
    expect(buttons.map((button) => button.attributes('title'))).toEqual([tooltip, tooltip]);
  });
});
