// The thumbnail maker's worker: decodes a picture and scales it to thumbnail size off the page's
// main thread. A JPEG whose size its header tells is decoded straight at thumbnail size, which lets
// the decoder skip most of the work on a large photo.
import { serveRequests } from '../media/workerClient.js';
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

/**
 * The displayed size of a JPEG from its header, or null: from the bytes when the picture came as
 * bytes, else from the Blob's first part (read whole only when its header is longer).
 */
async function jpegSizeOf(picture, bytes) {
  if (bytes) return jpegDisplaySize(bytes);
  const head = new Uint8Array(await picture.slice(0, HEADER_BYTES).arrayBuffer());
  const size = jpegDisplaySize(head);
  if (size || picture.size <= HEADER_BYTES || !isJpeg(head)) return size;
  return jpegDisplaySize(new Uint8Array(await picture.arrayBuffer()));
}

/** The picture (a Blob, or its bytes) as a bitmap, and the thumbnail's size. */
async function scaledBitmap(given) {
  const bytes = given instanceof Blob ? null : given;
  const picture = bytes ? new Blob([bytes]) : given;
  const known = await jpegSizeOf(picture, bytes);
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
