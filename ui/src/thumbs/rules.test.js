import { describe, expect, it } from 'vitest';
import { thumbnailFileName, thumbnailSizeFor } from './rules.js';

describe('the thumbnail size', () => {
  it.each([
    [4000, 3000, 300, 225],
    [3000, 4000, 225, 300],
    [1000, 1000, 300, 300],
    [200, 100, 200, 100],
    [300, 300, 300, 300],
    [301, 300, 300, 299],
    [1000, 1, 300, 0],
    [1, 1000, 0, 300],
    [2000, 5, 300, 1], // 0.75 rounds up
    [600, 401, 300, 201], // 200.5: halves go up
  ])('%d x %d gives %d x %d', (width, height, thumbWidth, thumbHeight) => {
    expect(thumbnailSizeFor(width, height)).toEqual({ width: thumbWidth, height: thumbHeight });
  });
});

describe('the thumbnail cache file name', () => {
  it.each([
    ['abc', 'thumb_v3_96354.jpg'],
    ['/tmp/a.heic', 'thumb_v3_110168661.jpg'],
    ['/p/25xzeky', 'thumb_v3_2147483648.jpg'], // the most negative hash
    ['', 'thumb_v3_0.jpg'],
  ])('%j is cached as %j', (path, name) => {
    expect(thumbnailFileName(path)).toBe(name);
  });
});
