import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import fr from './messages/fr.js';
import en from './messages/en.js';
import { boldSegments, initialLocale, locale, messageTables, setLocale, t, translate } from './i18n.js';

describe('message tables', () => {
  it('hold the same keys in the same order, each with a non-empty text', () => {
    expect(Object.keys(fr)).toEqual(Object.keys(en));
    for (const table of [fr, en]) {
      for (const [key, text] of Object.entries(table)) {
        expect(typeof text, key).toBe('string');
        expect(text.length, key).toBeGreaterThan(0);
      }
    }
  });

  it.each([
    ['openImage', 'Ouvrir image (Ctrl+O)', 'Open image (Ctrl+O)'],
    ['macintoshHD', 'Ordinateur', 'Computer'],
    ['fileTree', 'Arborescence (T)', 'File tree (T)'],
    ['confirmRemoveQuickAccess', 'Retirer "{name}" des accès rapides ?', 'Remove "{name}" from quick access?'],
  ])('%s reads %j / %j', (key, french, english) => {
    expect([fr[key], en[key]]).toEqual([french, english]);
  });

  it('name no macOS key or procedure', () => {
    for (const table of [fr, en]) {
      for (const [key, text] of Object.entries(table)) {
        expect(text, key).not.toMatch(/Cmd|Finder|Macintosh|Get Info|Lire les informations/);
      }
    }
  });

  it('carry mark-up only in the set-as-default steps', () => {
    for (const table of [fr, en]) {
      for (const [key, text] of Object.entries(table)) {
        if (!/^setDefaultStep[1-5]$/.test(key)) expect(text, key).not.toMatch(/[<>]/);
      }
    }
  });
});

describe('lookup', () => {
  const originalFr = { ...messageTables.fr };
  afterEach(() => {
    for (const key of Object.keys(messageTables.fr)) if (!(key in originalFr)) delete messageTables.fr[key];
    Object.assign(messageTables.fr, originalFr);
  });

  it.each([
    ['fr', 'close', undefined, 'Fermer'],
    ['en', 'close', undefined, 'Close'],
    ['fr', 'noSuchKey', undefined, 'noSuchKey'],
    ['de', 'close', undefined, 'Close'],
    ['en', 'confirmRemoveQuickAccess', { name: 'Photos' }, 'Remove "Photos" from quick access?'],
    ['en', 'confirmRemoveQuickAccess', { name: 'a$&b' }, 'Remove "a$&b" from quick access?'],
    ['en', 'confirmRemoveQuickAccess', { name: "$'$`$$" }, 'Remove "$\'$`$$" from quick access?'],
    ['en', 'confirmRemoveQuickAccess', { name: '{name}' }, 'Remove "{name}" from quick access?'],
    ['fr', 'confirmRemoveQuickAccess', { other: 'x' }, 'Retirer "{name}" des accès rapides ?'],
    ['en', 'noSuchKey {name} {name}', { name: 'X' }, 'noSuchKey X {name}'],
    ['en', '{a}{b}', { a: '{b}', b: 'B' }, 'B{b}'],
  ])('%s %j with %j gives %j', (language, key, params, expected) => {
    expect(translate(language, key, params)).toBe(expected);
  });

  it('falls back to English for a text that is missing or empty in French', () => {
    messageTables.fr.close = '';
    delete messageTables.fr.remove;
    expect(translate('fr', 'close')).toBe('Close');
    expect(translate('fr', 'remove')).toBe('Remove');
  });
});

describe('initial language', () => {
  it.each([
    ['fr', 'en-US', 'fr'],
    ['en', 'fr-FR', 'en'],
    ['es', 'fr-FR', 'fr'],
    ['es', 'en-GB', 'en'],
    [null, 'fr', 'fr'],
    [null, 'fr-CA', 'fr'],
    [null, 'de-DE', 'en'],
    [null, 'FR', 'en'],
    [null, 'fr_FR', 'en'],
    ['', undefined, 'en'],
    ['FR', 'en', 'en'],
  ])('stored %j, browser %j: %s', (stored, browser, expected) => {
    expect(initialLocale(stored, browser)).toBe(expected);
  });

  it.each([
    ['fr', 'en-US', 'fr'],
    ['es', 'fr-CA', 'fr'],
    [null, 'de-DE', 'en'],
  ])('the module starts with stored %j and browser %j in %s and stores nothing', async (stored, browser, expected) => {
    vi.resetModules();
    localStorage.clear();
    if (stored !== null) localStorage.setItem('varlo-locale', stored);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser);
    try {
      const fresh = await import('./i18n.js');
      expect(fresh.locale.value).toBe(expected);
      expect(localStorage.getItem('varlo-locale')).toBe(stored);
    } finally {
      vi.restoreAllMocks();
      localStorage.clear();
    }
  });
});

describe('changing the language', () => {
  afterEach(() => localStorage.clear());

  it.each([
    ['setLocale', (language) => setLocale(language)],
    ['assigning locale', (language) => (locale.value = language)],
  ])('%s stores the choice and re-renders every text at once', async (_, choose) => {
    const wrapper = mount({ template: '<p>{{ t("settings") }}</p>', setup: () => ({ t }) });
    choose('fr');
    await nextTick();
    expect(wrapper.text()).toBe('Paramètres');
    expect(localStorage.getItem('varlo-locale')).toBe('fr');
    choose('en');
    await nextTick();
    expect(wrapper.text()).toBe('Settings');
    expect(localStorage.getItem('varlo-locale')).toBe('en');
    wrapper.unmount();
  });
});

describe('bold segments', () => {
  it.each([
    ['plain', [{ text: 'plain', bold: false }]],
    ['a <strong>b</strong> c', [{ text: 'a ', bold: false }, { text: 'b', bold: true }, { text: ' c', bold: false }]],
    ['<strong>"x"</strong> or <strong>y</strong>', [{ text: '"x"', bold: true }, { text: ' or ', bold: false }, { text: 'y', bold: true }]],
    ['a <b>c</b> & d', [{ text: 'a <b>c</b> & d', bold: false }]],
  ])('%j', (text, pieces) => {
    expect(boldSegments(text)).toEqual(pieces);
  });
});
