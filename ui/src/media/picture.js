// The pictures of ordinary image files: the native screen pictures on display, when the file's own
// picture must replace one, and the picture the web view shows for a file's bytes.
//
// Most formats are shown from the bytes as they are, recognised by their content. Two are not:
// the web view does not recognise SVG without its type, and it cannot decode TIFF at all.
import { extensionOf } from './extensions.js';
import { decodeTiff, isTiffBytes } from './tiff/decoder.js';

export const isSvgPath = (path) => typeof path === 'string' && extensionOf(path) === 'svg';

/**
 * The natural size of the picture `img` shows for the file at `path`. An SVG picture inside a
 * sized element reports its laid-out size as natural size, so it is measured on a detached copy.
 */
export async function naturalSizeOf(img, path) {
  if (!isSvgPath(path)) return { width: img.naturalWidth, height: img.naturalHeight };
  const copy = new Image();
  copy.src = img.src;
  await copy.decode();
  return { width: copy.naturalWidth, height: copy.naturalHeight };
}

/**
 * A Blob the web view can show for `bytes` of the file at `path`. TIFF bytes are handed over to
 * the decoder's worker (the caller's buffer is empty afterwards); a TIFF that does not decode
 * rejects.
 */
export async function displayableBlob(bytes, path) {
  if (isSvgPath(path)) return new Blob([bytes], { type: 'image/svg+xml' });
  if (isTiffBytes(bytes)) return decodeTiff(bytes);
  return new Blob([bytes]);
}

/** The formats whose colour profiles the web view applies when it decodes them. */
const PROFILES_APPLIED = ['jpg', 'jpeg', 'png'];

/**
 * Whether the web view shows the bytes of the file at `path` in the colours of its screen picture,
 * whose colours were brought to sRGB as `colours` says (see images.screenPicture): it applies the
 * colour profiles of JPEG and PNG files, and makes no other conversion.
 */
export function showsOwnColours(path, colours) {
  return colours === 'none' || (colours === 'profile' && PROFILES_APPLIED.includes(extensionOf(path)));
}

/**
 * The native screen pictures on display, by object URL: { natural, shown, frames, full, still,
 * colours, ticket }, `natural` being the whole picture's size, `shown` the screen picture's own
 * and `frames` its count of frames or pages; `full` marks the picture of the whole file that
 * replaced one (an animation, or a zoom beyond its pixels where no tiles sharpen it); `still` an
 * animation shown as its first frame only, which the file's own picture never replaces; `colours`
 * and `ticket` are the screen picture's and its load's.
 */
const screenPictures = new Map();

export const screenPictureAt = (url) => screenPictures.get(url);
export const rememberScreenPicture = (url, record) => screenPictures.set(url, record);
export const forgetScreenPicture = (url) => screenPictures.delete(url);

/** Whether a picture `natural` in size, drawn at `zoom`, needs more pixels than `shown` holds. */
export function needsFullResolution(zoom, natural, shown, ratio = globalThis.devicePixelRatio || 1) {
  // A pixel of slack: the screen picture's size is rounded from the fitted one.
  return zoom * natural.width * ratio > shown.width + 1 || zoom * natural.height * ratio > shown.height + 1;
}
