// The interface language and the lookup through which every translatable text passes.
import { customRef } from 'vue';
import fr from './messages/fr.js';
import en from './messages/en.js';
import { readPreference, writePreference } from './prefs.js';

export const messageTables = { fr, en };

/** The stored language when it is "fr" or "en", else French for a browser language "fr" or "fr-…". */
export function initialLocale(stored, browserLanguage) {
  if (stored === 'fr' || stored === 'en') return stored;
  if (typeof browserLanguage === 'string' && browserLanguage.split('-')[0] === 'fr') return 'fr';
  return 'en';
}

/** The text of `key` in `language` (then English, then the key), each param replacing its first "{name}". */
export function translate(language, key, params) {
  let text = messageTables[language]?.[key] || messageTables.en[key] || key;
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      // A replacement function inserts the value literally ("$&" stays "$&").
      text = text.replace(`{${name}}`, () => String(value));
    }
  }
  return text;
}

let current = initialLocale(readPreference('locale'), globalThis.navigator?.language);

/** The current language; assigning it does what setLocale does. */
export const locale = customRef((track, trigger) => ({
  get() {
    track();
    return current;
  },
  set(language) {
    current = language;
    writePreference('locale', language);
    trigger();
  },
}));

export function setLocale(language) {
  locale.value = language;
}

export function t(key, params) {
  return translate(locale.value, key, params);
}

/**
 * A text with bold segments written "<strong>…</strong>" (our own fixed texts, never mark-up
 * otherwise), as its pieces in order: { text, bold }.
 */
export function boldSegments(text) {
  return text
    .split(/(<strong>.*?<\/strong>)/)
    .filter((piece) => piece !== '')
    .map((piece) => {
      const bold = piece.startsWith('<strong>') && piece.endsWith('</strong>');
      return { text: bold ? piece.slice('<strong>'.length, -'</strong>'.length) : piece, bold };
    });
}
