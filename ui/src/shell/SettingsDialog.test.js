import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { resetState, state } from '../core/state.js';
import { locale, setLocale } from '../core/i18n.js';

const { actions } = vi.hoisted(() => ({
  actions: {
    setOpenLastFolder: vi.fn(),
    setReverseGeocoding: vi.fn(),
    checkForUpdates: vi.fn(),
    installUpdate: vi.fn(),
  },
}));
vi.mock('../browse/opening.js', () => ({ setOpenLastFolder: actions.setOpenLastFolder }));
vi.mock('../info/geocoding.js', () => ({ setReverseGeocoding: actions.setReverseGeocoding }));
vi.mock('./updates.js', () => ({ checkForUpdates: actions.checkForUpdates, installUpdate: actions.installUpdate }));

const { default: SettingsDialog } = await import('./SettingsDialog.vue');

const texts = (wrapper, selector) => wrapper.findAll(selector).map((element) => element.text());

beforeEach(() => {
  resetState();
  setLocale('fr');
  state.showSettings = true;
  state.appVersion = '1.10.0';
  vi.clearAllMocks();
});
afterEach(() => localStorage.clear());

describe('settings dialog', () => {
  it.each([
    [
      'fr',
      'Paramètres',
      ['Langue', 'Démarrage', 'Affichage', 'Mises à jour'],
      'Version actuelle : 1.10.0',
      'Vérifier les mises à jour',
      'Fermer',
    ],
    ['en', 'Settings', ['Language', 'Startup', 'Display', 'Updates'], 'Current version: 1.10.0', 'Check for updates', 'Close'],
  ])('in %s shows its groups in order', (language, title, groups, version, check, close) => {
    setLocale(language);
    const wrapper = mount(SettingsDialog);
    expect(wrapper.find('.modal-overlay > .modal.settings-modal').exists()).toBe(true);
    expect(wrapper.find('.settings-title').text()).toBe(title);
    expect(texts(wrapper, '.group-title')).toEqual(groups);
    expect(wrapper.find('.current-version').text()).toBe(version);
    expect(wrapper.find('.check-updates').text()).toBe(check);
    expect(wrapper.find('.settings-close').text()).toBe(close);
    // The language buttons name their language in it, whatever the interface language.
    expect(texts(wrapper, '.language-btn')).toEqual(['Français', 'English']);
    expect(wrapper.find('.language-btn.active').text()).toBe(language === 'fr' ? 'Français' : 'English');
  });

  it('switches the language at once, its own texts included', async () => {
    const wrapper = mount(SettingsDialog);
    await wrapper.findAll('.language-btn')[1].trigger('click');
    expect(locale.value).toBe('en');
    expect(localStorage.getItem('varlo-locale')).toBe('en');
    expect(wrapper.find('.settings-title').text()).toBe('Settings');
    expect(wrapper.find('.language-btn.active').text()).toBe('English');
    await wrapper.findAll('.language-btn')[0].trigger('click');
    expect(wrapper.find('.settings-title').text()).toBe('Paramètres');
  });

  it.each([
    ['.open-last-folder', 'openLastFolder', () => actions.setOpenLastFolder],
    ['.reverse-geocoding', 'reverseGeocoding', () => actions.setReverseGeocoding],
  ])('the %s box shows its setting and hands a change over', async (selector, setting, action) => {
    state[setting] = false;
    const wrapper = mount(SettingsDialog);
    const box = wrapper.find(selector);
    expect(box.element.checked).toBe(false);
    await box.setValue(true);
    expect(action()).toHaveBeenCalledWith(true);
    state[setting] = true;
    await nextTick();
    await box.setValue(false);
    expect(action()).toHaveBeenLastCalledWith(false);
  });

  it('shows the remembered folder only while there is one', async () => {
    const wrapper = mount(SettingsDialog);
    expect(wrapper.find('.last-folder').exists()).toBe(false);
    state.lastFolder = '/home/anna/Photos/2024 été';
    await nextTick();
    expect(wrapper.find('.last-folder').text()).toBe('Dernier dossier : /home/anna/Photos/2024 été');
  });

  it('shows the place-name hint under its box', () => {
    const wrapper = mount(SettingsDialog);
    expect(wrapper.findAll('.setting-hint').map((h) => h.text())).toContain(
      'Convertit les coordonnées GPS en nom de ville via OpenStreetMap',
    );
  });

  it('renders a remembered folder as text, not as mark-up', async () => {
    state.lastFolder = '/tmp/<b>bold</b>';
    const wrapper = mount(SettingsDialog);
    expect(wrapper.find('.last-folder b').exists()).toBe(false);
    expect(wrapper.find('.last-folder').text()).toContain('<b>bold</b>');
  });
});

describe('update section', () => {
  it.each([
    ['idle', {}, '.check-updates', null],
    ['idle with a status', { updateStatus: 'Aucune mise à jour disponible' }, '.check-updates', 'Aucune mise à jour disponible'],
    ['available', { updateAvailable: true, availableVersion: '1.11.0' }, '.install-update', null],
    [
      'available after a failed install',
      { updateAvailable: true, availableVersion: '1.11.0', updateStatus: 'Erreur lors du téléchargement' },
      '.install-update',
      'Erreur lors du téléchargement',
    ],
    ['installing', { updateAvailable: true, installingUpdate: true, updateProgress: 50 }, '.progress-track', null],
    [
      'installing hides a status',
      { updateAvailable: true, installingUpdate: true, updateStatus: 'Erreur lors du téléchargement' },
      '.progress-track',
      null,
    ],
  ])('%s: shows one view', (_, update, shown, status) => {
    Object.assign(state, update);
    const wrapper = mount(SettingsDialog);
    const views = ['.check-updates', '.install-update', '.progress-track'];
    for (const view of views) expect(wrapper.find(view).exists()).toBe(view === shown);
    const line = wrapper.find('.update-error');
    expect(line.exists() ? line.text() : null).toBe(status);
  });

  it('shows the available version in its own element', () => {
    Object.assign(state, { updateAvailable: true, availableVersion: '1.11.0' });
    setLocale('en');
    const wrapper = mount(SettingsDialog);
    expect(wrapper.find('.update-available').text()).toBe('New version available: 1.11.0');
    expect(wrapper.find('.available-version').text()).toBe('1.11.0');
    expect(wrapper.find('.install-update').text()).toBe('Install update');
  });

  it.each([
    [0, '0%'],
    [50, '50%'],
    [100, '100%'],
    [120, '120%'],
  ])('at %i percent the bar and the line agree', (progress, width) => {
    Object.assign(state, { installingUpdate: true, updateProgress: progress });
    const wrapper = mount(SettingsDialog);
    expect(wrapper.find('.progress-bar').attributes('style')).toContain(`width: ${width}`);
    expect(wrapper.find('.progress-text').text()).toBe(`Téléchargement en cours... ${progress}%`);
  });

  it.each([
    ['.check-updates', {}, () => actions.checkForUpdates],
    ['.install-update', { updateAvailable: true, availableVersion: '1.11.0' }, () => actions.installUpdate],
  ])('%s calls its action', async (selector, update, action) => {
    Object.assign(state, update);
    const wrapper = mount(SettingsDialog);
    await wrapper.find(selector).trigger('click');
    expect(action()).toHaveBeenCalledOnce();
  });
});

describe('closing', () => {
  it.each([['.close-btn'], ['.settings-close'], ['.modal-overlay']])('a click on %s closes the dialog', async (selector) => {
    const wrapper = mount(SettingsDialog);
    await wrapper.find(selector).trigger('click');
    expect(state.showSettings).toBe(false);
  });

  it.each([['.settings-modal'], ['.settings-title'], ['.update-section']])('a click on %s inside keeps it open', async (selector) => {
    const wrapper = mount(SettingsDialog);
    await wrapper.find(selector).trigger('click');
    expect(state.showSettings).toBe(true);
  });
});
