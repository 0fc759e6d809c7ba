// The HEIC converter: turns a HEIC/HEIF file's bytes into a JPEG (a Blob) in one web worker
// shared by every conversion of the page.
import { workerClient } from '../workerClient.js';
import { alreadyDisplayableKind } from './signature.js';

const HEIC_JPEG_QUALITY = 0.95;

const request = workerClient(() => new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }));

/** Resolves to the JPEG of the file's first decodable image; rejects PNG, GIF and JPEG input. */
export async function convertHeicToJpeg(bytes) {
  const kind = alreadyDisplayableKind(bytes);
  if (kind) throw new Error(`The file is already a ${kind} picture`);
  // A copy goes to the worker: the caller keeps its bytes to show them should the conversion fail.
  return request({ bytes, quality: HEIC_JPEG_QUALITY });
}
