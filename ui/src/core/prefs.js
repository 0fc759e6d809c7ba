// Preferences in the web view's local storage: text under "varlo-" keys, read once, never validated.
// Storage can be unavailable or full; no access here ever throws out.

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

/** The stored text, or null when the key is absent or storage cannot be read. */
export function readText(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (error) {
    console.error(`${LOG_PREFIX}Cannot read preference ${key}:`, error);
    return null;
  }
}

export function readNumber(key, fallback) {
  return parseNumberPref(readText(key), fallback);
}

export function readBool(key, fallback) {
  return parseBoolPref(readText(key), fallback);
}

export function writeText(key, text) {
  try {
    window.localStorage.setItem(key, String(text));
  } catch (error) {
    console.error(`${LOG_PREFIX}Cannot store preference ${key}:`, error);
  }
}

export function writeBool(key, value) {
  writeText(key, value ? 'true' : 'false');
}

export function writeNumber(key, value) {
  writeText(key, String(value));
}
