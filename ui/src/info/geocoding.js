// The place name of the photo's GPS position, asked of the reverse-geocoding service once per
// position and kept in a cache that outlives the page.
import { state } from '../core/state.js';
import { writePreference } from '../core/prefs.js';
import { newestWins } from '../core/newest.js';
import { gpsPosition, positionKey } from './gps.js';

const PUBLIC_SERVICE = 'https://nominatim.openstreetmap.org';

/** The address fields that name a place, most precise first. */
const NAME_FIELDS = ['city', 'town', 'village', 'county', 'state'];

/** The service's base address: the build's setting, handed over by the native side. */
function serviceBase() {
  const configured = globalThis.window?.__VARLO_CONFIG__?.geocodingBase;
  return typeof configured === 'string' && configured !== '' ? configured : PUBLIC_SERVICE;
}

/**
 * The request address. Numbers are written in their shortest round-trip form (full precision,
 * signed); the query keys keep this order.
 */
export function reverseUrl(base, lat, lon) {
  const root = base.endsWith('/') ? base.slice(0, -1) : base;
  return `${root}/reverse?lat=${lat}&lon=${lon}&format=json&zoom=10`;
}

function nonEmptyText(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** "Annecy, France", "Paris", "France", or null from the service's reply. */
export function placeTextFrom(reply) {
  const address = reply?.address ?? {};
  const name = NAME_FIELDS.map((field) => nonEmptyText(address[field])).find((text) => text !== null);
  const country = nonEmptyText(address.country);
  if (name) return country ? `${name}, ${country}` : name;
  return country;
}

/**
 * The place text at (lat, lon), from the cache or the service; null when none is found or the
 * lookup fails. Never rejects. A name found is answered even when storing the cache fails.
 */
export async function reverseGeocode(lat, lon) {
  const key = positionKey(lat, lon);
  if (state.geocodingCache.has(key)) return state.geocodingCache.get(key);
  let place;
  try {
    // A plain GET with no header of its own: the web view's user agent names the viewer.
    const response = await fetch(reverseUrl(serviceBase(), lat, lon));
    place = placeTextFrom(await response.json());
  } catch {
    return null;
  }
  if (place === null) return null;
  state.geocodingCache.set(key, place);
  writePreference('geocodingCache', state.geocodingCache);
  return place;
}

const calls = newestWins();

/** Names the displayed photo's position; only the newest call sets `placeName`. */
export async function geocodeCurrent() {
  state.placeName = null;
  const call = calls.take();
  const position = gpsPosition.value;
  if (!state.reverseGeocoding || !position) return;
  const place = await reverseGeocode(position.lat, position.lon);
  if (calls.isNewest(call)) state.placeName = place;
}

/** The settings dialog's place-name switch; switching it on names the shown photo at once. */
export function setReverseGeocoding(on) {
  state.reverseGeocoding = on;
  writePreference('reverseGeocoding', on);
  if (on && gpsPosition.value) geocodeCurrent();
}
