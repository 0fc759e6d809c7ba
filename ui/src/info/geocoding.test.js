import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { reverseGeocode, geocodeCurrent, setReverseGeocoding, placeTextFrom, reverseUrl } from './geocoding.js';
import { state, resetState } from '../core/state.js';

const ANNECY = { GPSLatitude: { description: 45.9 }, GPSLongitude: { description: 6.125 } };
const ANNECY_KEY = '45.9000,6.1250';
const PARIS = { GPSLatitude: { description: 48.85823333333334 }, GPSLongitude: { description: 2.295 } };
const PARIS_KEY = '48.8582,2.2950';

/** A fetch whose answers the test settles: each call waits until `answer(i, reply)` or `fail(i)`. */
function deferredFetch() {
  const pending = [];
  const fetch = vi.fn((url) => new Promise((resolve, reject) => pending.push({ url, resolve, reject })));
  return {
    fetch,
    pending,
    answer: (i, reply) => pending[i].resolve(jsonResponse(reply)),
  };
}

function jsonResponse(reply, status = 200) {
  return new Response(typeof reply === 'string' ? reply : JSON.stringify(reply), { status });
}

function answering(reply, status) {
  return vi.fn(async () => jsonResponse(reply, status));
}

const stored = () => window.localStorage.getItem('varlo-geocodingCache');

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  window.localStorage.clear();
  resetState();
  delete window.__VARLO_CONFIG__;
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the place text of a reply', () => {
  it.each([
    ['town and country', { address: { town: 'Annecy', country: 'France' } }, 'Annecy, France'],
    ['city without country', { address: { city: 'Paris' } }, 'Paris'],
    ['country alone', { address: { country: 'France' } }, 'France'],
    ['city before town', { address: { town: 'T', city: 'C', country: 'X' } }, 'C, X'],
    ['village, then county, then state', { address: { state: 'S', village: 'V' } }, 'V'],
    ['county before state', { address: { state: 'Savoie', county: 'Haute-Savoie' } }, 'Haute-Savoie'],
    ['state last', { address: { state: 'Auvergne-Rhône-Alpes', country: 'France' } }, 'Auvergne-Rhône-Alpes, France'],
    ['empty names are skipped', { address: { city: '', town: 'Annecy', country: '' } }, 'Annecy'],
    ['names that are not texts are skipped', { address: { city: 42, town: 'Annecy' } }, 'Annecy'],
    ['none of the six fields', { address: { road: 'Rue de Rivoli', postcode: '75001' } }, null],
    ['no address', { error: 'Unable to geocode' }, null],
    ['a null reply', null, null],
    ['an address that is not an object', { address: 'Paris' }, null],
  ])('%s', (_, reply, text) => {
    expect(placeTextFrom(reply)).toBe(text);
  });
});

describe('the request', () => {
  it.each([
    ['http://127.0.0.1:18473', 45.5, 6.125, 'http://127.0.0.1:18473/reverse?lat=45.5&lon=6.125&format=json&zoom=10'],
    ['http://127.0.0.1:18473/', -33.87, -70.67, 'http://127.0.0.1:18473/reverse?lat=-33.87&lon=-70.67&format=json&zoom=10'],
    ['https://example.test', 48.85823333333334, 2.295, 'https://example.test/reverse?lat=48.85823333333334&lon=2.295&format=json&zoom=10'],
  ])('%s at (%s, %s)', (base, lat, lon, url) => {
    expect(reverseUrl(base, lat, lon)).toBe(url);
  });

  it.each([
    ['the configured base address', { geocodingBase: 'http://127.0.0.1:18473' }, 'http://127.0.0.1:18473/reverse?'],
    ['the public service without a setting', undefined, 'https://nominatim.openstreetmap.org/reverse?'],
    ['the public service for an empty setting', { geocodingBase: '' }, 'https://nominatim.openstreetmap.org/reverse?'],
  ])('goes to %s as a plain GET with no header of its own', async (_, config, start) => {
    if (config) window.__VARLO_CONFIG__ = config;
    const fetch = answering({ address: { city: 'Paris' } });
    vi.stubGlobal('fetch', fetch);
    await reverseGeocode(45.5, 6.125);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls[0]).toEqual([`${start}lat=45.5&lon=6.125&format=json&zoom=10`]);
  });
});

describe('reverseGeocode and its cache', () => {
  it('stores each new name, the whole cache in insertion order', async () => {
    vi.stubGlobal('fetch', answering({ address: { town: 'Annecy', country: 'France' } }));
    expect(await reverseGeocode(45.9, 6.125)).toBe('Annecy, France');
    vi.stubGlobal('fetch', answering({ address: { city: 'Paris', country: 'France' } }));
    expect(await reverseGeocode(48.85823333333334, 2.295)).toBe('Paris, France');
    expect(JSON.parse(stored())).toEqual([[ANNECY_KEY, 'Annecy, France'], [PARIS_KEY, 'Paris, France']]);
    expect([...state.geocodingCache.keys()]).toEqual([ANNECY_KEY, PARIS_KEY]);
  });

  it('a cached position answers at once without a request', async () => {
    state.geocodingCache.set('45.5000,6.1250', 'Annecy, France');
    const fetch = vi.fn(async () => { throw new TypeError('offline'); });
    vi.stubGlobal('fetch', fetch);
    expect(await reverseGeocode(45.50004, 6.12496)).toBe('Annecy, France');
    expect(fetch).not.toHaveBeenCalled();
  });

  it('an error status is still read as JSON', async () => {
    vi.stubGlobal('fetch', answering({ address: { village: 'Talloires' } }, 503));
    expect(await reverseGeocode(45.84, 6.21)).toBe('Talloires');
  });

  it.each([
    ['a reply that is not JSON', () => answering('<html>Too many requests</html>', 429)],
    ['no network', () => vi.fn(async () => { throw new TypeError('Load failed'); })],
    ['a reply without a name', () => answering({ address: { road: 'Quai' } })],
    ['a reply without an address', () => answering({ error: 'Unable to geocode' })],
  ])('%s: null, nothing cached, asked again next time', async (_, makeFetch) => {
    const fetch = makeFetch();
    vi.stubGlobal('fetch', fetch);
    expect(await reverseGeocode(45.9, 6.125)).toBeNull();
    expect(state.geocodingCache.size).toBe(0);
    expect(stored()).toBeNull();
    expect(await reverseGeocode(45.9, 6.125)).toBeNull();
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('storage refused: the name is still answered and kept in memory', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = answering({ address: { town: 'Annecy', country: 'France' } });
    vi.stubGlobal('fetch', fetch);
    state.exifTags = ANNECY;
    await geocodeCurrent();
    expect(state.placeName).toBe('Annecy, France');
    expect(state.geocodingCache.get(ANNECY_KEY)).toBe('Annecy, France');
    await reverseGeocode(45.9, 6.125);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('two overlapping lookups of one key: the later answer replaces the entry in its place', async () => {
    state.geocodingCache.set('1.0000,1.0000', 'First');
    const { fetch, answer } = deferredFetch();
    vi.stubGlobal('fetch', fetch);
    const a = reverseGeocode(45.9, 6.125);
    const b = reverseGeocode(45.9, 6.125);
    await flush();
    expect(fetch).toHaveBeenCalledTimes(2);
    answer(0, { address: { town: 'Annecy' } });
    await a;
    state.geocodingCache.set('2.0000,2.0000', 'Second');
    answer(1, { address: { town: 'Annecy', country: 'France' } });
    await b;
    expect([...state.geocodingCache]).toEqual([
      ['1.0000,1.0000', 'First'], [ANNECY_KEY, 'Annecy, France'], ['2.0000,2.0000', 'Second'],
    ]);
    expect(JSON.parse(stored())).toEqual([...state.geocodingCache]);
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an array', '{"45.9000,6.1250":"Annecy"}'],
    ['an array of non-pairs', '["45.9000,6.1250"]'],
  ])('a stored cache that is %s reads as an empty map', (_, text) => {
    window.localStorage.setItem('varlo-geocodingCache', text);
    resetState();
    expect(state.geocodingCache.size).toBe(0);
  });

  it('a stored cache is read back in its order, and names a photo without a request', async () => {
    window.localStorage.setItem('varlo-geocodingCache', JSON.stringify([[PARIS_KEY, 'Paris, France'], [ANNECY_KEY, 'Annecy']]));
    resetState();
    expect([...state.geocodingCache.keys()]).toEqual([PARIS_KEY, ANNECY_KEY]);
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    state.exifTags = PARIS;
    await geocodeCurrent();
    expect(state.placeName).toBe('Paris, France');
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('geocodeCurrent', () => {
  it('clears the previous name first, then sets the one found', async () => {
    const { fetch, answer } = deferredFetch();
    vi.stubGlobal('fetch', fetch);
    state.placeName = 'Elsewhere';
    state.exifTags = ANNECY;
    const done = geocodeCurrent();
    expect(state.placeName).toBeNull();
    await flush();
    answer(0, { address: { town: 'Annecy', country: 'France' } });
    await done;
    expect(state.placeName).toBe('Annecy, France');
  });

  it.each([
    ['the setting is off', ANNECY, false],
    ['the photo has no position', {}, true],
  ])('no request when %s', async (_, exifTags, on) => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    state.placeName = 'Elsewhere';
    state.reverseGeocoding = on;
    state.exifTags = exifTags;
    await geocodeCurrent();
    expect(fetch).not.toHaveBeenCalled();
    expect(state.placeName).toBeNull();
  });

  it('a slow answer for an earlier photo never replaces the later photo\'s name, but is cached', async () => {
    state.geocodingCache.set(PARIS_KEY, 'Paris, France');
    const { fetch, answer } = deferredFetch();
    vi.stubGlobal('fetch', fetch);
    state.exifTags = ANNECY;
    const first = geocodeCurrent();
    await flush();
    state.exifTags = PARIS;
    await geocodeCurrent();
    expect(state.placeName).toBe('Paris, France');
    answer(0, { address: { town: 'Annecy', country: 'France' } });
    await first;
    expect(state.placeName).toBe('Paris, France');
    expect(state.geocodingCache.get(ANNECY_KEY)).toBe('Annecy, France');
  });

  it('a failed lookup leaves the coordinates (no name)', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('offline'); }));
    state.exifTags = ANNECY;
    await expect(geocodeCurrent()).resolves.toBeUndefined();
    expect(state.placeName).toBeNull();
  });
});

describe('setReverseGeocoding', () => {
  it.each([[true, 'true'], [false, 'false']])('stores %s', (on, text) => {
    setReverseGeocoding(on);
    expect(state.reverseGeocoding).toBe(on);
    expect(window.localStorage.getItem('varlo-reverseGeocoding')).toBe(text);
  });

  it('switching on while a photo with a position is shown asks at once', async () => {
    state.reverseGeocoding = false;
    state.exifTags = ANNECY;
    vi.stubGlobal('fetch', answering({ address: { town: 'Annecy' } }));
    setReverseGeocoding(true);
    await vi.waitFor(() => expect(state.placeName).toBe('Annecy'));
  });

  it('switching off leaves the name shown until the next image', async () => {
    state.exifTags = ANNECY;
    state.placeName = 'Annecy';
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    setReverseGeocoding(false);
    await flush();
    expect(state.placeName).toBe('Annecy');
    await geocodeCurrent();
    expect(state.placeName).toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([['false', false], ['FALSE', true], ['no', true], [null, true]])(
    'stored %s: place names on is %s',
    (text, on) => {
      if (text !== null) window.localStorage.setItem('varlo-reverseGeocoding', text);
      resetState();
      expect(state.reverseGeocoding).toBe(on);
    },
  );
});
