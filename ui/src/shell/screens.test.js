import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { resetState, state } from '../core/state.js';
import { setLocale } from '../core/i18n.js';

const { opening, settings } = vi.hoisted(() => ({
  opening: { openImageDialog: vi.fn(), openFolderDialog: vi.fn() },
  settings: { toggleSettings: vi.fn() },
}));
vi.mock('../browse/opening.js', () => opening);
vi.mock('./settings.js', () => settings);

const { default: EmptyState } = await import('./EmptyState.vue');
const { default: SetDefaultHelp } = await import('./SetDefaultHelp.vue');

beforeEach(() => {
  resetState();
  vi.clearAllMocks();
});
afterEach(() => localStorage.clear());

describe('empty screen', () => {
  it.each([
    ['fr', 'Ouvrir une image', 'Ouvrir un dossier', ['Ctrl + O Ouvrir', '← → Navigation', '+ - Zoom', 'F Plein écran']],
    ['en', 'Open an image', 'Open a folder', ['Ctrl + O Open', '← → Navigation', '+ - Zoom', 'F Fullscreen']],
  ])('in %s shows the buttons and the four hints', (language, openImage, openFolder, hints) => {
    setLocale(language);
    const wrapper = mount(EmptyState);
    const buttons = wrapper.findAll('.empty-actions button').map((b) => b.text());
    expect(buttons).toEqual([openImage, openFolder]);
    expect(wrapper.findAll('.shortcut').map((s) => s.text())).toEqual(hints);
    expect(wrapper.findAll('.shortcut kbd').map((k) => k.text())).toEqual(['Ctrl', 'O', '←', '→', '+', '-', 'F']);
  });

  it('shows "v" until the version is read, then the version', async () => {
    const wrapper = mount(EmptyState);
    expect(wrapper.find('.empty-version').text()).toBe('v');
    state.appVersion = '1.10.0';
    await nextTick();
    expect(wrapper.find('.empty-version').text()).toBe('v1.10.0');
    expect(wrapper.find('img').attributes()).toMatchObject({ src: '/logo.png', alt: 'Varlo Viewer' });
  });

  it.each([
    ['.empty-actions .btn-primary', () => opening.openImageDialog],
    ['.empty-actions .btn-secondary', () => opening.openFolderDialog],
    ['.settings-link', () => settings.toggleSettings],
  ])('%s calls its action with no argument', async (selector, action) => {
    const wrapper = mount(EmptyState);
    await wrapper.find(selector).trigger('click');
    expect(action()).toHaveBeenCalledWith();
  });

  it('opens the set-as-default help from its link', async () => {
    const wrapper = mount(EmptyState);
    await wrapper.find('.set-default-link').trigger('click');
    expect(state.showSetDefaultHelp).toBe(true);
  });
});

describe('set-as-default help', () => {
  it('renders the five steps with their bold segments', () => {
    setLocale('en');
    const wrapper = mount(SetDefaultHelp);
    const steps = wrapper.findAll('.set-default-steps li');
    expect(steps).toHaveLength(5);
    expect(steps[2].find('strong').text()).toBe('Varlo Viewer');
    expect(steps[1].element.textContent).toBe('Select "Open With" (or "Open With Other Application")');
    expect(steps[1].findAll('strong').map((bold) => bold.text())).toEqual(['"Open With"', '"Open With Other Application"']);
    expect(wrapper.text()).not.toContain('<strong>');
  });

  it.each([
    ['the button', '.modal-actions button', false],
    ['the backdrop', '.modal-overlay', false],
    ['the dialog', '.modal', true],
    ['a step', '.set-default-steps li', true],
  ])('a click on %s leaves it shown: %s', async (_, selector, stillShown) => {
    state.showSetDefaultHelp = true;
    const wrapper = mount(SetDefaultHelp);
    await wrapper.find(selector).trigger('click');
    expect(state.showSetDefaultHelp).toBe(stillShown);
  });
});
