// Making a thumbnail in the page, of the JPEG a RAW or HEIC image is shown through (the native side
// makes every other thumbnail): a JPEG of at most 300 px on its longest edge. The work is done in a
// worker when the web view can decode and draw there; otherwise on the page's own canvas.
import { workerClient } from '../media/workerClient.js';
import { THUMBNAIL_QUALITY, thumbnailSizeFor } from './rules.js';
import { THUMBNAIL_FAILURES, canEncode } from './failures.js';

const workerCanDraw = () =>
  typeof Worker === 'function' && typeof OffscreenCanvas === 'function' && typeof createImageBitmap === 'function';

const request = workerClient(() => new Worker(new URL('./thumbnailWorker.js', import.meta.url), { type: 'module' }));

function decodedImage(url) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(THUMBNAIL_FAILURES.decode));
    image.src = url;
  });
}

/** The thumbnail drawn on a canvas of the page. */
async function thumbnailOnPage(picture) {
  const url = URL.createObjectURL(picture);
  try {
    const image = await decodedImage(url);
    const size = thumbnailSizeFor(image.naturalWidth, image.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error(THUMBNAIL_FAILURES.context);
    if (!canEncode(size)) throw new Error(THUMBNAIL_FAILURES.encode);
    context.drawImage(image, 0, 0, size.width, size.height);
    const jpeg = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', THUMBNAIL_QUALITY));
    if (!jpeg) throw new Error(THUMBNAIL_FAILURES.encode);
    return jpeg;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Resolves to the thumbnail (a JPEG Blob) of `picture`: a Blob the web view can show, or the bytes
 * of such a picture, which are handed over to the worker (the caller's buffer is empty afterwards:
 * a large photo is not copied on the page's main thread).
 */
export function makeThumbnail(picture) {
  if (!workerCanDraw()) return thumbnailOnPage(picture instanceof Blob ? picture : new Blob([picture]));
  if (picture instanceof Blob) {
    return request({ picture });
  }
  // Only a buffer that holds nothing but these bytes is handed over; a part of a larger one is copied.
  const whole = picture.byteOffset === 0 && picture.byteLength === picture.buffer.byteLength;
  const bytes = whole ? picture : picture.slice();
  return request({ picture: bytes }, [bytes.buffer]);
}
