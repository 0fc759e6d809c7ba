import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PREFERENCES,
  parseBoolPref,
  parseGeocodingCache,
  parseNumberPref,
  readPreference,
  writePreference,
} from './prefs.js';
import { resetState, state } from './state.js';

describe('numeric preference text', () => {
  it.each([
    [null, 280, 280],
    ['', 280, 280],
    ['150', 280, 150],
    ['  42', 280, 42],
    ['\t-7', 100, -7],
    ['+300', 100, 300],
    ['120px', 100, 120],
    ['12.9', 100, 12],
    ['abc', 3000, 3000],
    ['px120', 3000, 3000],
    ['-', 3000, 3000],
    ['0', 3000, 0],
  ])('%j with default %d reads %d', (text, fallback, expected) => {
    expect(parseNumberPref(text, fallback)).toBe(expected);
  });
});

describe('boolean preference text', () => {
  it.each([
    [null, false, false],
    ['true', false, true],
    ['TRUE', false, false],
    ['1', false, false],
    ['', false, false],
    [null, true, true],
    ['false', true, false],
    ['no', true, true],
    ['FALSE', true, true],
    ['', true, true],
  ])('%j with default %s reads %s', (text, fallback, expected) => {
    expect(parseBoolPref(text, fallback)).toBe(expected);
  });
});

describe('stored geocoding cache', () => {
  it.each([
    [null, []],
    ['', []],
    ['[]', []],
    ['[["48.8566,2.3522","Paris"]]', [['48.8566,2.3522', 'Paris']]],
    ['{"a":1}', []],
    ['[["only-one"]]', []],
    ['["flat","list"]', []],
    ['not json', []],
  ])('%j gives %j', (text, entries) => {
    expect([...parseGeocodingCache(text)]).toEqual(entries);
  });
});

describe('preferences read into the shared state', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    localStorage.clear();
    resetState();
  });

  it('uses the defaults when nothing is stored', () => {
    resetState();
    expect(state).toMatchObject({
      fileTreeWidth: 280,
      showFileTree: false,
      fitMode: false,
      showInfo: false,
      showThumbnails: true,
      thumbnailsHeight: 100,
      slideshowDelay: 3000,
      openLastFolder: true,
      lastFolder: null,
      reverseGeocoding: true,
    });
    expect(state.geocodingCache.size).toBe(0);
  });

  it.each([
    ['varlo-fileTreeWidth', '', 'fileTreeWidth', 280],
    ['varlo-fileTreeWidth', '150', 'fileTreeWidth', 150],
    ['varlo-thumbnailsHeight', 'tall', 'thumbnailsHeight', 100],
    ['varlo-slideshowDelay', '5000', 'slideshowDelay', 5000],
    ['varlo-showInfo', 'TRUE', 'showInfo', false],
    ['varlo-showInfo', 'true', 'showInfo', true],
    ['varlo-fitMode', 'true', 'fitMode', true],
    ['varlo-showThumbnails', 'no', 'showThumbnails', true],
    ['varlo-showThumbnails', 'false', 'showThumbnails', false],
    ['varlo-openLastFolder', 'false', 'openLastFolder', false],
    ['varlo-reverseGeocoding', 'false', 'reverseGeocoding', false],
    ['varlo-lastFolder', '/home/anna/Photos', 'lastFolder', '/home/anna/Photos'],
  ])('%s stored as %j gives %s = %j', (key, text, variable, expected) => {
    localStorage.setItem(key, text);
    resetState();
    expect(state[variable]).toBe(expected);
  });

  it('turns the stored geocoding pairs into the map', () => {
    localStorage.setItem('varlo-geocodingCache', '[["1.0000,2.0000","Lyon, France"]]');
    resetState();
    expect(state.geocodingCache.get('1.0000,2.0000')).toBe('Lyon, France');
  });
});

describe('preference writers', () => {
  afterEach(() => localStorage.clear());

  it.each([
    ['showInfo', true, 'varlo-showInfo', 'true'],
    ['fitMode', false, 'varlo-fitMode', 'false'],
    ['fileTreeWidth', 320, 'varlo-fileTreeWidth', '320'],
    ['slideshowDelay', -5, 'varlo-slideshowDelay', '-5'],
    ['lastFolder', '/home/anna/Photos', 'varlo-lastFolder', '/home/anna/Photos'],
    ['locale', 'fr', 'varlo-locale', 'fr'],
    ['geocodingCache', new Map([['1.0000,2.0000', 'Lyon, France']]), 'varlo-geocodingCache', '[["1.0000,2.0000","Lyon, France"]]'],
    ['quickAccess', [{ name: 'me', path: '/home/me', icon: 'home' }], 'varlo-quickAccess', '[{"name":"me","path":"/home/me","icon":"home"}]'],
  ])('%s = %j is stored under its key as its text form', (name, value, key, text) => {
    writePreference(name, value);
    expect(localStorage.getItem(key)).toBe(text);
  });

  const samples = {
    locale: 'en',
    showInfo: true,
    fileTreeWidth: 333,
    fitMode: true,
    showThumbnails: false,
    thumbnailsHeight: 140,
    slideshowDelay: 5000,
    openLastFolder: false,
    lastFolder: '/data',
    reverseGeocoding: false,
    geocodingCache: new Map([['1.0000,2.0000', 'Lyon, France']]),
    quickAccess: [{ name: 'data', path: '/data', icon: 'folder' }],
  };

  it('reads back every preference as it was written', () => {
    expect(Object.keys(samples).sort()).toEqual(Object.keys(PREFERENCES).sort());
    for (const [name, value] of Object.entries(samples)) {
      writePreference(name, value);
      expect(readPreference(name)).toEqual(value);
    }
  });

  it('gives every preference a key of its own under "varlo-"', () => {
    const keys = Object.values(PREFERENCES).map((preference) => preference.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect(keys.every((key) => key.startsWith('varlo-'))).toBe(true);
  });
});

describe('storage that fails', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
    resetState();
  });

  const failing = (error) => () => {
    throw new Error(error);
  };

  it.each([
    ['unavailable', () => vi.spyOn(window, 'localStorage', 'get').mockImplementation(failing('SecurityError'))],
    [
      'refusing every call',
      () =>
        vi.spyOn(window, 'localStorage', 'get').mockReturnValue({
          getItem: failing('SecurityError'),
          setItem: failing('QuotaExceededError'),
        }),
    ],
  ])('%s: reads give the defaults and writes do not throw', (_, breakStorage) => {
    localStorage.setItem('varlo-fileTreeWidth', '500');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    breakStorage();
    expect(readPreference('lastFolder')).toBeNull();
    expect(readPreference('fileTreeWidth')).toBe(280);
    expect(() => writePreference('fitMode', true)).not.toThrow();
    expect(() => resetState()).not.toThrow();
    expect(state.fileTreeWidth).toBe(280);
    expect(console.error).toHaveBeenCalled();
  });
});
