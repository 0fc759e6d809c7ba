// Making a thumbnail of a picture: a JPEG of at most 300 px on its longest edge. The work is done
// in a worker when the web view can decode and draw there; SVG, which needs a document to draw,
// and web views without worker canvases use the page's own canvas.
import { workerClient } from '../view/workerClient.js';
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

/** Resolves to the thumbnail (a JPEG Blob) of `picture`, a Blob the web view can show. */
export function makeThumbnail(picture) {
  if (picture.type === 'image/svg+xml' || !workerCanDraw()) return thumbnailOnPage(picture);
  return request({ picture });
}
