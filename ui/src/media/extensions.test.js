import { describe, expect, it } from 'vitest';
import { extensionOf, heicExtensions, imageExtensions, isHeicPath, isImageName, isRawPath, rawExtensions } from './extensions.js';

describe('extension lists', () => {
  it('lists the 22 image extensions in the open dialog order', () => {
    expect(imageExtensions).toEqual([
      'jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'svg', 'avif', 'ico', 'heic', 'heif', 'tiff', 'tif',
      'cr2', 'nef', 'dng', 'arw', 'orf', 'raf', 'rw2', 'pef', 'srw',
    ]);
  });

  it('keeps the HEIC and RAW lists inside the image list', () => {
    expect(heicExtensions).toEqual(['heic', 'heif']);
    expect(rawExtensions).toEqual(['cr2', 'nef', 'dng', 'arw', 'orf', 'raf', 'rw2', 'pef', 'srw']);
    for (const extension of [...heicExtensions, ...rawExtensions]) expect(imageExtensions).toContain(extension);
  });
});

describe('extensionOf and the kinds of a name', () => {
  it.each([
    // name, extension, image, HEIC, RAW
    ['IMG_0001.JPG', 'jpg', true, false, false],
    ['photo.jpeg', 'jpeg', true, false, false],
    ['IMG_0001.HEIC', 'heic', true, true, false],
    ['scan.Heif', 'heif', true, true, false],
    ['DSC_1234.NEF', 'nef', true, false, true],
    ['P1000001.RW2', 'rw2', true, false, true],
    ['notes.txt', 'txt', false, false, false],
    ['photo.jpg.txt', 'txt', false, false, false],
    ['README', 'readme', false, false, false],
    ['png', 'png', true, false, false], // a name without "." is taken whole
    ['._IMG_0001.jpg', 'jpg', true, false, false],
    ['archive.', '', false, false, false],
    ['/data/my.photos/IMG_1.cr2', 'cr2', true, false, true],
    // In a whole path the last "." may sit in a folder name.
    ['/data/my.photos/photo', 'photos/photo', false, false, false],
  ])('%s: extension %j, image %s, HEIC %s, RAW %s', (name, extension, image, heic, raw) => {
    expect(extensionOf(name)).toBe(extension);
    expect(isImageName(name)).toBe(image);
    expect(isHeicPath(name)).toBe(heic);
    expect(isRawPath(name)).toBe(raw);
  });
});
