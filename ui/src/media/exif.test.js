import { describe, expect, it } from 'vitest';
import { readMetadata } from './exif.js';
import {
  TINY_JPEG, cameraIfd, jpegWithExif, orfRaw, rafRaw, rw2Raw, thumbnailIfd, tiff, tiffRaw,
} from '../../../tests/fixtures/tiff.mjs';

const exifJpegWithThumbnail = () => jpegWithExif(TINY_JPEG, [cameraIfd({ make: 'Fujifilm' }), thumbnailIfd(TINY_JPEG)]);

describe('RAW containers give their tags and their EXIF thumbnail', () => {
  it.each([
    ['TIFF, little-endian (CR2, NEF, DNG, ARW, PEF, SRW)', () => tiffRaw(TINY_JPEG, { make: 'Canon' }), 'Canon'],
    ['TIFF, big-endian', () => tiffRaw(TINY_JPEG, { make: 'Nikon', littleEndian: false }), 'Nikon'],
    ['Olympus "IIRO"', () => orfRaw(TINY_JPEG, { make: 'Olympus' }), 'Olympus'],
    ['Olympus "MMOR"', () => orfRaw(TINY_JPEG, { make: 'Olympus', littleEndian: false }), 'Olympus'],
    ['Olympus "IIRS"', () => tiffRaw(TINY_JPEG, { make: 'Olympus', magic: 0x5352 }), 'Olympus'],
    ['Panasonic "IIU" with IFD1', () => tiffRaw(TINY_JPEG, { make: 'Panasonic', magic: 0x55 }), 'Panasonic'],
    ['Panasonic "IIU", thumbnail inside JpgFromRaw', () => rw2Raw(exifJpegWithThumbnail(), { make: 'Panasonic' }), 'Panasonic'],
    ['Fujifilm header around an EXIF JPEG', () => rafRaw(exifJpegWithThumbnail()), 'Fujifilm'],
  ])('%s', (_, makeFile, make) => {
    const file = makeFile();
    const before = file.slice();
    const { tags, thumbnail } = readMetadata(file);
    expect(tags.Make.description).toBe(make);
    expect(thumbnail).toEqual(TINY_JPEG);
    expect(tags.Thumbnail).toBeUndefined();
    expect(file).toEqual(before); // the reader gives vendor bytes back as they were
  });
});

describe('files without an EXIF thumbnail', () => {
  it.each([
    ['IFD1 compressed as uncompressed strips', () => tiff([cameraIfd(), thumbnailIfd(TINY_JPEG, 1)])],
    ['no IFD1 at all', () => tiff([cameraIfd()])],
    ['Panasonic without a preview', () => tiff([cameraIfd()], { magic: 0x55 })],
    ['Panasonic whose preview has no EXIF data', () => rw2Raw(TINY_JPEG)],
    ['a JPEG with EXIF tags only', () => jpegWithExif(TINY_JPEG, [cameraIfd()])],
  ])('%s: tags, no thumbnail', (_, makeFile) => {
    const { tags, thumbnail } = readMetadata(makeFile());
    expect(tags.Make.description).toBe('Varlo');
    expect(thumbnail).toBeNull();
  });

  it('reads the camera details of a JPEG with EXIF data', () => {
    const jpeg = jpegWithExif(TINY_JPEG, [
      cameraIfd({ orientation: 6, date: '2024:05:01 10:00:00', gps: { lat: 48.8566, lon: 2.3522 } }),
    ]);
    const { tags } = readMetadata(jpeg);
    expect(tags.Orientation.value).toBe(6);
    expect(tags.DateTimeOriginal.description).toBe('2024:05:01 10:00:00');
    expect(tags.GPSLatitude.description).toBeCloseTo(48.8566, 3);
  });
});

describe('unreadable metadata', () => {
  it.each([
    ['random bytes', Uint8Array.from({ length: 64 }, (_, i) => (i * 37) & 0xff)],
    ['an empty file', new Uint8Array(0)],
    ['a Fujifilm header cut short', new TextEncoder().encode('FUJIFILMCCD-RAW 0201')],
    ['a Fujifilm header whose preview lies past the end', rafRaw(TINY_JPEG).subarray(0, 200)],
  ])('%s throws', (_, bytes) => {
    expect(() => readMetadata(bytes)).toThrow();
  });
});
