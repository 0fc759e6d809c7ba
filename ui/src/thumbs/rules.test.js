import { describe, expect, it } from 'vitest';
import { thumbnailFileName, thumbnailSizeFor } from './rules.js';
import { jpegDisplaySize } from './jpegHeader.js';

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

/** A JPEG header: SOI, the given segments, then a frame of width x height and SOS. */
function jpegBytes(width, height, segments = []) {
  const sof = [0xff, 0xc0, 0, 17, 8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  return new Uint8Array([0xff, 0xd8, ...segments.flat(), ...sof, 0xff, 0xda, 0, 2]);
}

/** An APP1 segment with EXIF data holding one orientation tag (little- or big-endian). */
function exifOrientationSegment(orientation, littleEndian = true) {
  const u16 = (v) => (littleEndian ? [v & 255, v >> 8] : [v >> 8, v & 255]);
  const u32 = (v) => (littleEndian ? [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24] : [v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255]);
  const tiff = [...(littleEndian ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42), ...u32(8), ...u16(1), ...u16(0x0112), ...u16(3), ...u32(1), ...u16(orientation), 0, 0, ...u32(0)];
  const payload = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const length = payload.length + 2;
  return [0xff, 0xe1, length >> 8, length & 255, ...payload];
}

const APP0 = [0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0];
const XMP_APP1 = [0xff, 0xe1, 0, 8, 0x68, 0x74, 0x74, 0x70, 0x3a, 0x2f];

describe('the displayed size read from a JPEG header', () => {
  it.each([
    ['a plain frame', jpegBytes(6000, 4000), { width: 6000, height: 4000 }],
    ['after an APP0 segment and fill bytes', jpegBytes(640, 480, [APP0, [0xff]]), { width: 640, height: 480 }],
    ['orientation 1', jpegBytes(600, 400, [exifOrientationSegment(1)]), { width: 600, height: 400 }],
    ['orientation 3', jpegBytes(600, 400, [exifOrientationSegment(3)]), { width: 600, height: 400 }],
    ['orientation 6 (big-endian)', jpegBytes(600, 400, [exifOrientationSegment(6, false)]), { width: 400, height: 600 }],
    ['orientation 8', jpegBytes(600, 400, [APP0, exifOrientationSegment(8)]), { width: 400, height: 600 }],
    ['orientation 5', jpegBytes(600, 400, [exifOrientationSegment(5)]), { width: 400, height: 600 }],
    ['an out-of-range orientation', jpegBytes(600, 400, [exifOrientationSegment(9)]), { width: 600, height: 400 }],
    ['an XMP segment before the EXIF one', jpegBytes(600, 400, [XMP_APP1, exifOrientationSegment(6)]), { width: 400, height: 600 }],
    ['a PNG', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0]), null],
    ['a header cut before its frame', jpegBytes(600, 400, [APP0]).slice(0, 12), null],
    ['a frame of height 0', jpegBytes(600, 0), null],
    ['a segment running past the end', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x40, 0, 1, 2]), null],
  ])('%s', (_, bytes, expected) => {
    expect(jpegDisplaySize(bytes)).toEqual(expected);
  });
});
