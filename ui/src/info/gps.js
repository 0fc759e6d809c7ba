// The photo's GPS position as the EXIF tags give it, and the key under which its place is cached.
import { computed } from 'vue';
import { state } from '../core/state.js';
import { presentDescription } from './exifText.js';

/** The first letter of a reference tag's raw value (["N"] or "N"), else `fallback`. */
function referenceLetter(tag, fallback) {
  const value = tag?.value;
  const first = Array.isArray(value) ? value[0] : value;
  return typeof first === 'string' && first !== '' ? first : fallback;
}

/** A description as a number: itself, or the leading number of its text. */
function numberFrom(description) {
  return typeof description === 'number' ? description : Number.parseFloat(description);
}

/**
 * {display, lat, lon} from the flat EXIF tag map, or null when the photo has no usable position.
 * Only "S" and "W" negate; a missing reference means north or east.
 */
export function gpsPositionFrom(exifTags) {
  const latDescription = presentDescription(exifTags, 'GPSLatitude');
  const lonDescription = presentDescription(exifTags, 'GPSLongitude');
  if (latDescription === null || lonDescription === null) return null;
  const latRef = referenceLetter(exifTags.GPSLatitudeRef, 'N');
  const lonRef = referenceLetter(exifTags.GPSLongitudeRef, 'E');
  const lat = numberFrom(latDescription) * (latRef === 'S' ? -1 : 1);
  const lon = numberFrom(lonDescription) * (lonRef === 'W' ? -1 : 1);
  // A text without a leading number, or degenerate rationals, name no place on earth.
  if (!Number.isFinite(lat) || !Number.isFinite(lon)) return null;
  return { display: `${latDescription}${latRef}, ${lonDescription}${lonRef}`, lat, lon };
}

/**
 * `value` with exactly four decimals, rounded on its shortest decimal form (the one the panel
 * shows), halves away from zero; a negative value keeps its minus sign even when it rounds to 0.
 */
export function fourDecimals(value) {
  const sign = value < 0 ? '-' : '';
  const magnitude = Math.abs(value);
  const text = String(magnitude);
  if (text.includes('e')) {
    // Exponent forms: below 1e-6 (rounds to zero) or at least 1e21 (a whole number).
    return `${sign}${magnitude < 1 ? '0' : BigInt(magnitude).toString()}.0000`;
  }
  const [whole, fraction = ''] = text.split('.');
  const digits = fraction.padEnd(5, '0');
  let units = BigInt(whole + digits.slice(0, 4));
  if (digits[4] >= '5') units += 1n;
  const unitsText = units.toString().padStart(5, '0');
  return `${sign}${unitsText.slice(0, -4)}.${unitsText.slice(-4)}`;
}

/** The cache key of a position: "48.8582,2.2945". */
export function positionKey(lat, lon) {
  return `${fourDecimals(lat)},${fourDecimals(lon)}`;
}

/** The displayed photo's GPS position, or null. */
export const gpsPosition = computed(() => gpsPositionFrom(state.exifTags));
