import { describe, expect, it } from 'vitest';
import { isJpeg, jpegDisplaySize } from './jpegHeader.js';

/** A JPEG header: SOI, the given segments, then a frame (marker `frame`) of width x height and SOS. */
function jpegBytes(width, height, segments = [], frame = 0xc0) {
  const sof = [0xff, frame, 0, 17, 8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  return new Uint8Array([0xff, 0xd8, ...segments.flat(), ...sof, 0xff, 0xda, 0, 2]);
}

/**
 * An APP1 segment with EXIF data whose first directory holds `entries`, [tag, value] pairs of
 * SHORT values (little- or big-endian), and says it holds `count` entries at `ifdOffset`.
 */
function exifSegment(entries, { littleEndian = true, count = entries.length, ifdOffset = 8 } = {}) {
  const u16 = (v) => (littleEndian ? [v & 255, v >> 8] : [v >> 8, v & 255]);
  const u32 = (v) => (littleEndian ? [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24] : [v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255]);
  const fields = entries.flatMap(([tag, value]) => [...u16(tag), ...u16(3), ...u32(1), ...u16(value), 0, 0]);
  const tiff = [...(littleEndian ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42), ...u32(ifdOffset), ...u16(count), ...fields, ...u32(0)];
  const payload = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const length = payload.length + 2;
  return [0xff, 0xe1, length >> 8, length & 255, ...payload];
}

const ORIENTATION = 0x0112;
const MAKE = 0x010f;
const exifOrientationSegment = (orientation, littleEndian = true) => exifSegment([[ORIENTATION, orientation]], { littleEndian });

const APP0 = [0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0];
const XMP_APP1 = [0xff, 0xe1, 0, 8, 0x68, 0x74, 0x74, 0x70, 0x3a, 0x2f];
/** A segment whose payload, read as a frame header, would say 7 x 5. */
const tableSegment = (marker) => [0xff, marker, 0, 7, 0x10, 0, 5, 0, 7];
// An EXIF directory that claims three entries and holds one: its third would be read from the next
// segment (an APP2), which holds an orientation of 6 exactly there.
const OVERRUNNING_EXIF = [
  exifSegment([[MAKE, 5]], { count: 3 }),
  [0xff, 0xe2, 0, 18, 0, 0, 0, 0, 0x12, 0x01, 0x03, 0x00, 0x01, 0, 0, 0, 0x06, 0, 0, 0],
];

describe('the displayed size read from a JPEG header', () => {
  it.each([
    ['a plain frame', jpegBytes(6000, 4000), { width: 6000, height: 4000 }],
    ['after an APP0 segment and fill bytes', jpegBytes(640, 480, [APP0, [0xff]]), { width: 640, height: 480 }],
    ['a progressive frame', jpegBytes(800, 600, [], 0xc2), { width: 800, height: 600 }],
    ['after a Huffman table, which is no frame', jpegBytes(640, 480, [tableSegment(0xc4)]), { width: 640, height: 480 }],
    ['after an arithmetic-coding table, which is no frame', jpegBytes(640, 480, [tableSegment(0xcc)]), { width: 640, height: 480 }],
    ['after a JPG extension segment, which is no frame', jpegBytes(640, 480, [tableSegment(0xc8)]), { width: 640, height: 480 }],
    ['after markers that stand alone (RST0, TEM)', jpegBytes(640, 480, [[0xff, 0xd0], [0xff, 0x01]]), { width: 640, height: 480 }],
    ['orientation 1', jpegBytes(600, 400, [exifOrientationSegment(1)]), { width: 600, height: 400 }],
    ['orientation 3', jpegBytes(600, 400, [exifOrientationSegment(3)]), { width: 600, height: 400 }],
    ['orientation 6 (big-endian)', jpegBytes(600, 400, [exifOrientationSegment(6, false)]), { width: 400, height: 600 }],
    ['orientation 8', jpegBytes(600, 400, [APP0, exifOrientationSegment(8)]), { width: 400, height: 600 }],
    ['orientation 5', jpegBytes(600, 400, [exifOrientationSegment(5)]), { width: 400, height: 600 }],
    ['an out-of-range orientation', jpegBytes(600, 400, [exifOrientationSegment(9)]), { width: 600, height: 400 }],
    ['an orientation after another tag', jpegBytes(600, 400, [exifSegment([[MAKE, 5], [ORIENTATION, 6]])]), { width: 400, height: 600 }],
    ['an XMP segment before the EXIF one', jpegBytes(600, 400, [XMP_APP1, exifOrientationSegment(6)]), { width: 400, height: 600 }],
    ['two EXIF segments: the first one counts', jpegBytes(600, 400, [exifOrientationSegment(1), exifOrientationSegment(6)]), { width: 600, height: 400 }],
    ['a directory read no further than its segment', jpegBytes(600, 400, OVERRUNNING_EXIF), { width: 600, height: 400 }],
    ['a directory placed past its segment', jpegBytes(600, 400, [exifSegment([[ORIENTATION, 6]], { ifdOffset: 4000 })]), { width: 600, height: 400 }],
    ['a PNG', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0]), null],
    ['a header cut before its frame', jpegBytes(600, 400, [APP0]).slice(0, 12), null],
    ['a scan before any frame', new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2, ...jpegBytes(600, 400).slice(2)]), null],
    ['a frame of height 0', jpegBytes(600, 0), null],
    ['a frame of width 0', jpegBytes(0, 400), null],
    ['a frame segment too short for its size', new Uint8Array([0xff, 0xd8, 0xff, 0xc0, 0, 6, 8, 1, 144, 2, 88, 0]), null],
    ['a segment length below 2', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 1, ...jpegBytes(600, 400).slice(2)]), null],
    ['a segment running past the end', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x40, 0, 1, 2]), null],
    ['a byte that begins no marker', new Uint8Array([0xff, 0xd8, 0x00, 0xff, ...jpegBytes(600, 400).slice(2)]), null],
  ])('%s', (_, bytes, expected) => {
    expect(jpegDisplaySize(bytes)).toEqual(expected);
  });

  it('reads bytes that are a view into a larger buffer', () => {
    const header = jpegBytes(600, 400, [exifOrientationSegment(6)]);
    const buffer = new Uint8Array(header.length + 16).fill(0x4d);
    buffer.set(header, 8);
    expect(jpegDisplaySize(buffer.subarray(8, 8 + header.length))).toEqual({ width: 400, height: 600 });
  });

  it.each([
    [[0xff, 0xd8, 0xff, 0xe0], true],
    [[0xff, 0xd8, 0xff], false],
    [[0xff, 0xd8, 0x00, 0xe0], false],
    [[0x89, 0x50, 0x4e, 0x47], false],
  ])('%j begins a JPEG: %s', (bytes, expected) => {
    expect(isJpeg(new Uint8Array(bytes))).toBe(expected);
  });
});
