import { describe, it, expect } from 'vitest';
import { formatSize, infoRows } from './rows.js';
import { readExifTags } from '../../../tests/fixtures/exifTags.mjs';

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'],
    [1075, '1.0 KB'],
    [1126, '1.1 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1572864, '1.5 MB'],
    [3722445, '3.6 MB'],
    [5 * 1024 ** 3, '5120.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

const image = { name: 'IMG_0001.jpg', path: '/photos/IMG_0001.jpg' };

function rowsFor({ tags, exifTags = tags ? readExifTags(tags) : {}, gpsPosition = null, placeName = null } = {}) {
  return infoRows({
    currentImage: image,
    naturalSize: { width: 4032, height: 3024 },
    fileSize: 2 * 1024 * 1024,
    exifTags,
    gpsPosition,
    placeName,
  });
}

const valueOf = (rows, key) => rows.find((row) => row.key === key)?.value;

describe('the panel rows', () => {
  it('an image without metadata has only the file, dimensions and size rows', () => {
    expect(rowsFor()).toEqual([
      { key: 'file', value: 'IMG_0001.jpg', title: null },
      { key: 'dimensions', value: '4032 × 3024 px', title: null },
      { key: 'size', value: '2.0 MB', title: null },
    ]);
  });

  it('before any picture: an empty name and 0 × 0 px', () => {
    const rows = infoRows({ currentImage: null, naturalSize: { width: 0, height: 0 }, fileSize: 0, exifTags: {}, gpsPosition: null, placeName: null });
    expect(rows.map((row) => row.value)).toEqual(['', '0 × 0 px', '0 B']);
  });

  it('a full set of metadata gives every row in order', () => {
    const rows = rowsFor({
      tags: {
        Make: 'Apple', Model: 'iPhone 12', DateTimeOriginal: '2023:07:14 15:32:10',
        ExposureTime: [1, 125], FNumber: [28, 10], ISOSpeedRatings: 100, FocalLength: [425, 100],
      },
      gpsPosition: { display: '45.5N, 6.125E', lat: 45.5, lon: 6.125 },
    });
    expect(rows.map((row) => [row.key, row.value])).toEqual([
      ['file', 'IMG_0001.jpg'],
      ['dimensions', '4032 × 3024 px'],
      ['size', '2.0 MB'],
      ['date', '2023:07:14 15:32:10'],
      ['camera', 'Apple iPhone 12'],
      ['exposure', '1/125s'],
      ['aperture', 'f/2.8'],
      ['iso', '100'],
      ['focalLength', '4.25 mm'],
      ['location', '45.5N, 6.125E'],
    ]);
  });

  it.each([
    ['exposure', { ExposureTime: [1, 125] }, '1/125s'],
    ['exposure', { ExposureTime: [10, 1250] }, '1/125s'],
    ['exposure', { ExposureTime: [2, 1] }, '2s'],
    ['exposure', { ExposureTime: [1, 2] }, '0.5s'],
    ['exposure', { ExposureTime: [1, 4] }, '1/4s'],
    ['aperture', { FNumber: [28, 10] }, 'f/2.8'],
    ['aperture', { FNumber: [11, 1] }, 'f/11.0'],
    ['focalLength', { FocalLength: [425, 100] }, '4.25 mm'],
    ['focalLength', { FocalLength: [50, 1] }, '50 mm'],
    ['iso', { ISOSpeedRatings: 3200 }, '3200'],
    ['camera', { Model: 'EOS 5D' }, 'EOS 5D'],
    ['camera', { Make: 'Canon' }, 'Canon'],
    ['camera', { Make: 'Canon', Model: 'EOS 5D' }, 'Canon EOS 5D'],
    ['date', { DateTimeOriginal: '2021:01:02 03:04:05' }, '2021:01:02 03:04:05'],
  ])('the %s row of %o reads %s', (key, tags, text) => {
    const rows = rowsFor({ tags });
    expect(valueOf(rows, key)).toBe(text);
    expect(rows).toHaveLength(4);
  });

  it.each([
    ['an exposure of 0/1 is still a text', { ExposureTime: { description: '0/1' } }, 'exposure'],
    ['an ISO of 0 is no value', { ISOSpeedRatings: { description: 0 } }, null],
    ['an empty model is no value', { Model: { description: '' } }, null],
    ['a not-a-number ISO is no value', { ISOSpeedRatings: { description: Number.NaN } }, null],
  ])('%s', (_, exifTags, extraRow) => {
    const keys = rowsFor({ exifTags }).map((row) => row.key);
    expect(keys).toEqual(['file', 'dimensions', 'size', ...(extraRow ? [extraRow] : [])]);
  });

  it.each([
    ['no place name: the coordinates', null, '45.5N, 6.125E'],
    ['a place name found: the name', 'Annecy, France', 'Annecy, France'],
  ])('location with %s, the coordinates as its tooltip', (_, placeName, value) => {
    const rows = rowsFor({ gpsPosition: { display: '45.5N, 6.125E', lat: 45.5, lon: 6.125 }, placeName });
    expect(rows.at(-1)).toEqual({ key: 'location', value, title: '45.5N, 6.125E' });
  });
});
