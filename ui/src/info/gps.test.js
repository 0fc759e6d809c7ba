import { describe, it, expect } from 'vitest';
import { gpsPositionFrom, fourDecimals, positionKey } from './gps.js';
import { readExifTags } from '../../../tests/fixtures/exifTags.mjs';

describe('the GPS position of a photo', () => {
  it.each([
    {
      name: 'north and east',
      tags: { GPSLatitudeRef: 'N', GPSLatitude: [[45, 1], [30, 1], [0, 1]], GPSLongitudeRef: 'E', GPSLongitude: [[6, 1], [7, 1], [30, 1]] },
      position: { display: '45.5N, 6.125E', lat: 45.5, lon: 6.125 },
      key: '45.5000,6.1250',
    },
    {
      name: 'seconds with decimals keep full precision',
      tags: { GPSLatitudeRef: 'N', GPSLatitude: [[48, 1], [51, 1], [2964, 100]], GPSLongitudeRef: 'E', GPSLongitude: [[2, 1], [17, 1], [42, 1]] },
      position: { display: '48.85823333333334N, 2.295E', lat: 48.85823333333334, lon: 2.295 },
      key: '48.8582,2.2950',
    },
    {
      name: 'south and west negate',
      tags: { GPSLatitudeRef: 'S', GPSLatitude: [[33, 1], [52, 1], [12, 1]], GPSLongitudeRef: 'W', GPSLongitude: [[70, 1], [40, 1], [12, 1]] },
      position: { display: '33.87S, 70.67W', lat: -33.87, lon: -70.67 },
      key: '-33.8700,-70.6700',
    },
    {
      name: 'no references: north and east',
      tags: { GPSLatitude: [[45, 1], [30, 1], [0, 1]], GPSLongitude: [[6, 1], [7, 1], [30, 1]] },
      position: { display: '45.5N, 6.125E', lat: 45.5, lon: 6.125 },
      key: '45.5000,6.1250',
    },
  ])('$name', ({ tags, position, key }) => {
    const found = gpsPositionFrom(readExifTags(tags));
    expect(found).toEqual(position);
    expect(positionKey(found.lat, found.lon)).toBe(key);
  });

  it.each([
    ['no GPS tags at all', {}],
    ['no longitude', { GPSLatitudeRef: 'N', GPSLatitude: [[45, 1], [30, 1], [0, 1]] }],
    ['a latitude of exactly 0', { GPSLatitude: [[0, 1], [0, 1], [0, 1]], GPSLongitude: [[6, 1], [7, 1], [30, 1]] }],
    ['a longitude of exactly 0', { GPSLatitude: [[45, 1], [0, 1], [0, 1]], GPSLongitude: [[0, 1], [0, 1], [0, 1]] }],
  ])('%s gives no position', (_, tags) => {
    expect(gpsPositionFrom(readExifTags(tags))).toBeNull();
  });

  it.each([
    ['an empty description', { GPSLatitude: { description: '' }, GPSLongitude: { description: 6 } }],
    ['a not-a-number description', { GPSLatitude: { description: Number.NaN }, GPSLongitude: { description: 6 } }],
    ['degenerate rationals', { GPSLatitude: { description: Number.POSITIVE_INFINITY }, GPSLongitude: { description: 6 } }],
    ['a text that is no number', { GPSLatitude: { description: 'unknown' }, GPSLongitude: { description: 6 } }],
    ['an empty tag map', {}],
    ['no tag map', null],
  ])('%s gives no position', (_, exifTags) => {
    expect(gpsPositionFrom(exifTags)).toBeNull();
  });

  it.each([
    ['a text description is read by its leading number', { GPSLatitude: { description: '12.5 deg' }, GPSLongitude: { description: 3 } }, { lat: 12.5, lon: 3, display: '12.5 degN, 3E' }],
    ['another reference letter leaves the value positive', { GPSLatitude: { description: 10 }, GPSLatitudeRef: { value: ['X'] }, GPSLongitude: { description: 3 }, GPSLongitudeRef: { value: [''] } }, { lat: 10, lon: 3, display: '10X, 3E' }],
    ['a reference given as plain text', { GPSLatitude: { description: 10 }, GPSLatitudeRef: { value: 'S' }, GPSLongitude: { description: 3 }, GPSLongitudeRef: { value: 'W' } }, { lat: -10, lon: -3, display: '10S, 3W' }],
  ])('%s', (_, exifTags, position) => {
    expect(gpsPositionFrom(exifTags)).toEqual(position);
  });
});

describe('the position key', () => {
  it.each([
    [48.858233, '48.8582'],
    [2.2945, '2.2945'],
    [-33.86882, '-33.8688'],
    [151.20929, '151.2093'],
    [45.5, '45.5000'],
    [180, '180.0000'],
    [0.00005, '0.0001'],
    [-0.00005, '-0.0001'],
    // Halves are taken on the decimal form shown to the user, not on the binary value below it.
    [1.23455, '1.2346'],
    [-1.23455, '-1.2346'],
    [6.12345, '6.1235'],
    [0.99995, '1.0000'],
    [-0.99995, '-1.0000'],
    [9.99996, '10.0000'],
    [-0.00001, '-0.0000'],
    [-0.00004999, '-0.0000'],
    [1e-7, '0.0000'],
    [-1e-7, '-0.0000'],
    [1e21, '1000000000000000000000.0000'],
  ])('%s → %s', (value, text) => {
    expect(fourDecimals(value)).toBe(text);
  });

  it('joins latitude and longitude with a comma and no space', () => {
    expect(positionKey(-33.86882, 151.20929)).toBe('-33.8688,151.2093');
  });
});
