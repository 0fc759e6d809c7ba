// Preferences in the web view's local storage: text under "varlo-" keys, read once. A number whose
// text does not begin with one, and a stored list (quick access, the geocoding cache) that is not
// JSON of the expected shape, read as the default; a boolean changes only on the exact text of the
// other value; other texts are taken as they stand.
// Every preference is named in the table below, with its key, its default, how its text is read
// and how its value is written; the rest of the page reads and writes them by name. Storage can be
// unavailable or full; no access here ever throws out.

import { LOG_PREFIX } from './log.js';

/** The decimal integer at the start of `text` (white space and a sign allowed), or `fallback`. */
export function parseNumberPref(text, fallback) {
  if (text === null || text === undefined || text === '') return fallback;
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? fallback : value;
}

/** A stored boolean: only the opposite of the default's exact text changes it. */
export function parseBoolPref(text, fallback) {
  return fallback ? text !== 'false' : text === 'true';
}

/** Stored geocoding cache: a JSON array of [position key, place name] pairs, else empty. */
export function parseGeocodingCache(text) {
  if (text === null || text === '') return new Map();
  try {
    const pairs = JSON.parse(text);
    if (Array.isArray(pairs) && pairs.every((pair) => Array.isArray(pair) && pair.length === 2)) {
      return new Map(pairs);
    }
  } catch {
    // Not JSON: counts as absent.
  }
  return new Map();
}

/** The whole geocoding cache in its stored form: [[key, place], ...] in the order the entries were added. */
function serializeGeocodingCache(cache) {
  return JSON.stringify([...cache.entries()]);
}

const isQuickAccessEntry = (value) =>
  value !== null && typeof value === 'object' && typeof value.name === 'string' && typeof value.path === 'string';

/**
 * The stored quick-access list, or null when there is none usable: absent, empty, not JSON, or not
 * a list of entries each with a text name and path.
 */
export function parseStoredQuickAccess(text) {
  if (text === null || text === '') return null;
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) && list.every(isQuickAccessEntry) ? list : null;
  } catch {
    return null;
  }
}

const bool = (key, fallback) => ({ key, parse: (text) => parseBoolPref(text, fallback), format: (on) => (on ? 'true' : 'false') });
const number = (key, fallback) => ({ key, parse: (text) => parseNumberPref(text, fallback), format: String });
const text = (key) => ({ key, parse: (stored) => stored, format: String });

/** Every preference: its key, how its stored text (null when absent) is read, and how a value is written. */
export const PREFERENCES = Object.freeze({
  locale: text('varlo-locale'),
  showInfo: bool('varlo-showInfo', false),
  fileTreeWidth: number('varlo-fileTreeWidth', 280),
  fitMode: bool('varlo-fitMode', false),
  showThumbnails: bool('varlo-showThumbnails', true),
  thumbnailsHeight: number('varlo-thumbnailsHeight', 100),
  slideshowDelay: number('varlo-slideshowDelay', 3000),
  openLastFolder: bool('varlo-openLastFolder', true),
  lastFolder: text('varlo-lastFolder'),
  reverseGeocoding: bool('varlo-reverseGeocoding', true),
  geocodingCache: { key: 'varlo-geocodingCache', parse: parseGeocodingCache, format: serializeGeocodingCache },
  quickAccess: { key: 'varlo-quickAccess', parse: parseStoredQuickAccess, format: JSON.stringify },
});

/** The stored text, or null when the key is absent or storage cannot be read. */
function readText(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (error) {
    console.error(`${LOG_PREFIX}Cannot read preference ${key}:`, error);
    return null;
  }
}

/** The preference `name` as stored, or its default. */
export function readPreference(name) {
  const { key, parse } = PREFERENCES[name];
  return parse(readText(key));
}

/** Stores `value` as the preference `name`. */
export function writePreference(name, value) {
  const { key, format } = PREFERENCES[name];
  try {
    window.localStorage.setItem(key, format(value));
  } catch (error) {
    console.error(`${LOG_PREFIX}Cannot store preference ${key}:`, error);
  }
}
