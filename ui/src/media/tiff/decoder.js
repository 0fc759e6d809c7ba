// TIFF pictures, decoded off the page's main thread into a picture the web view can show.
import { workerClient } from '../workerClient.js';

const request = workerClient(() => new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }));

/** True for the byte-order mark and magic number of a TIFF file ("II*\0" or "MM\0*"). */
export function isTiffBytes(bytes) {
  return (bytes[0] === 0x49 && bytes[1] === 0x49 && bytes[2] === 0x2a && bytes[3] === 0x00)
    || (bytes[0] === 0x4d && bytes[1] === 0x4d && bytes[2] === 0x00 && bytes[3] === 0x2a);
}

/** Resolves to a PNG Blob of the TIFF's first page. The bytes are handed over to the worker. */
export function decodeTiff(bytes) {
  return request({ bytes }, [bytes.buffer]);
}
