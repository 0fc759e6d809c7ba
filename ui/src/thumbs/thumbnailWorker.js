// The thumbnail maker's worker: decodes a picture and scales it to thumbnail size off the page's
// main thread. A JPEG whose size its header tells is decoded straight at thumbnail size, which lets
// the decoder skip most of the work on a large photo.
import { serveRequests } from '../view/workerClient.js';
import { isJpeg, jpegDisplaySize } from './jpegHeader.js';
import { THUMBNAIL_QUALITY, thumbnailSizeFor } from './rules.js';
import { THUMBNAIL_FAILURES, canEncode } from './failures.js';

async function decoded(picture, options) {
  try {
    return await createImageBitmap(picture, options);
  } catch {
    throw new Error(THUMBNAIL_FAILURES.decode);
  }
}

const HEADER_BYTES = 256 * 1024;

/** The displayed size of a JPEG picture from its header (read whole only when it is long), or null. */
async function jpegSizeOf(picture) {
  const head = new Uint8Array(await picture.slice(0, HEADER_BYTES).arrayBuffer());
  const size = jpegDisplaySize(head);
  if (size || picture.size <= HEADER_BYTES || !isJpeg(head)) return size;
  return jpegDisplaySize(new Uint8Array(await picture.arrayBuffer()));
}

/** The picture as a bitmap and the thumbnail's size. */
async function scaledBitmap(picture) {
  const known = await jpegSizeOf(picture);
  if (known) {
    const size = thumbnailSizeFor(known.width, known.height);
    if (!canEncode(size)) throw new Error(THUMBNAIL_FAILURES.encode);
    const resize = { resizeWidth: size.width, resizeHeight: size.height, resizeQuality: 'high' };
    return { bitmap: await decoded(picture, resize), size };
  }
  const bitmap = await decoded(picture);
  return { bitmap, size: thumbnailSizeFor(bitmap.width, bitmap.height) };
}

async function makeThumbnail({ picture }) {
  const { bitmap, size } = await scaledBitmap(picture);
  try {
    if (!canEncode(size)) throw new Error(THUMBNAIL_FAILURES.encode);
    const canvas = new OffscreenCanvas(size.width, size.height);
    const context = canvas.getContext('2d');
    if (!context) throw new Error(THUMBNAIL_FAILURES.context);
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    const jpeg = await canvas.convertToBlob({ type: 'image/jpeg', quality: THUMBNAIL_QUALITY });
    if (!jpeg || jpeg.size === 0) throw new Error(THUMBNAIL_FAILURES.encode);
    return jpeg;
  } finally {
    bitmap.close();
  }
}

serveRequests(self, makeThumbnail);
