// The TIFF decoder's worker: the web view shows no TIFF, so the first page is decoded here and
// handed back as a PNG, which keeps every pixel and the transparency.
import UTIF from 'utif2';
import { serveRequests } from '../workerClient.js';

async function decode({ bytes }) {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  const buffer = whole ? bytes.buffer : bytes.slice().buffer;
  const pages = UTIF.decode(buffer);
  const page = pages[0];
  if (!page) throw new Error('No image found in the TIFF file');
  UTIF.decodeImage(buffer, page, pages);
  if (!page.width || !page.height) throw new Error('The TIFF image has no size');
  const rgba = UTIF.toRGBA8(page);
  const pixels = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.byteLength), page.width, page.height);
  const canvas = new OffscreenCanvas(page.width, page.height);
  canvas.getContext('2d').putImageData(pixels, 0, 0);
  return canvas.convertToBlob({ type: 'image/png' });
}

serveRequests(self, decode);
