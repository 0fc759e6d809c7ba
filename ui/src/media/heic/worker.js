// The HEIC converter's worker: decodes HEIF containers with libheif and encodes the first image
// that decodes as an opaque JPEG; an image declared over the pixel limit is refused undecoded.
import createLibheif from 'libheif-js/libheif-wasm/libheif.js';
import wasmUrl from 'libheif-js/libheif-wasm/libheif.wasm?url';
import { serveRequests } from '../workerClient.js';
import { readHeifImages } from './images.js';

let library = null;

/** libheif, compiled once per worker; a failed start is retried by the next request. */
function libheif() {
  library ??= fetch(wasmUrl)
    .then((response) => {
      if (!response.ok) throw new Error(`Cannot load the HEIF decoder (${response.status})`);
      return response.arrayBuffer();
    })
    .then((wasmBinary) => createLibheif({ wasmBinary }))
    .catch((error) => {
      library = null;
      throw error;
    });
  return library;
}

/** The image's pixels as ImageData, fully opaque, or null when it does not decode. */
function render(image) {
  const width = image.get_width();
  const height = image.get_height();
  const pixels = new ImageData(width, height);
  return new Promise((resolve) => {
    image.display(pixels, (decoded) => {
      if (!decoded) return resolve(null);
      if (image.has_alpha_channel()) {
        const data = pixels.data;
        for (let i = 3; i < data.length; i += 4) data[i] = 255;
      }
      resolve(pixels);
    });
  });
}

async function convert({ bytes, quality }) {
  const { images, free } = readHeifImages(await libheif(), bytes);
  try {
    if (images.length === 0) throw new Error('No image found in the HEIF file');
    for (const image of images) {
      const pixels = await render(image);
      if (!pixels) continue;
      const canvas = new OffscreenCanvas(pixels.width, pixels.height);
      canvas.getContext('2d').putImageData(pixels, 0, 0);
      return await canvas.convertToBlob({ type: 'image/jpeg', quality });
    }
    throw new Error('No image of the HEIF file could be decoded');
  } finally {
    free();
  }
}

serveRequests(self, convert);
