// The file extensions the viewer recognises, and how a name's extension is taken.

/**
 * Every extension the folder listing keeps and the open dialog offers, in the dialog's order. The
 * native side takes this list when it is built (CMakeLists.txt): a plain list of quoted words.
 */
export const imageExtensions = Object.freeze([
  'jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'svg', 'avif', 'ico', 'heic', 'heif', 'tiff', 'tif',
  'cr2', 'nef', 'dng', 'arw', 'orf', 'raf', 'rw2', 'pef', 'srw',
]);

/** HEIF containers: shown through their JPEG conversion. */
export const heicExtensions = Object.freeze(['heic', 'heif']);

/** Camera RAW files: shown through the JPEG thumbnail embedded in their EXIF data. */
export const rawExtensions = Object.freeze(['cr2', 'nef', 'dng', 'arw', 'orf', 'raf', 'rw2', 'pef', 'srw']);

/**
 * The lower-cased text after the last "." of `name`; a name without "." is taken whole.
 * Works on a bare file name and on a whole path alike (a dot in a folder name only counts
 * when the file name has none).
 */
export function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

export const isImageName = (name) => imageExtensions.includes(extensionOf(name));
export const isHeicPath = (path) => heicExtensions.includes(extensionOf(path));
export const isRawPath = (path) => rawExtensions.includes(extensionOf(path));
