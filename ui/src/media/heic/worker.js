// The HEIC converter's worker: decodes HEIF containers with libheif and encodes the first image
// that decodes as an opaque JPEG, carrying the image's colour profile; an image declared over the
// pixel limit is refused undecoded.
import createLibheif from 'libheif-js/libheif-wasm/libheif.js';
import wasmUrl from 'libheif-js/libheif-wasm/libheif.wasm?url';
import { LOG_PREFIX } from '../../core/log.js';
import { serveRequests } from '../workerClient.js';
import { profileForNclx, profileRefusal, withIccProfile } from './colours.js';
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

/** Runs `use` with `size` bytes of libheif's memory, freed afterwards. */
function withMemory(lib, size, use) {
  const at = lib._malloc(size);
  try {
    return use(at);
  } finally {
    lib._free(at);
  }
}

const ERROR_SIZE = 12; // struct heif_error: code, subcode, message

/**
 * The image's colour profile: { profile } (null when its colours are shown as they stand) or
 * { refusal } saying why it cannot be used. libheif-js binds no call for it: its C functions take
 * the handle's address, which its binding keeps in `$$.ptr`.
 */
function colourProfile(lib, image) {
  const handle = image.handle?.$$?.ptr;
  if (!handle) return { refusal: 'libheif-js gives no address for the image' };
  const type = lib._heif_image_handle_get_color_profile_type(handle);
  if (type === lib.fourcc('prof') || type === lib.fourcc('rICC')) {
    const size = lib._heif_image_handle_get_raw_color_profile_size(handle);
    return withMemory(lib, ERROR_SIZE + size, (at) => {
      lib._heif_image_handle_get_raw_color_profile(at, handle, at + ERROR_SIZE);
      if (lib.HEAP32[at >> 2] !== 0) return { refusal: 'libheif cannot read it' };
      const profile = lib.HEAPU8.slice(at + ERROR_SIZE, at + ERROR_SIZE + size);
      const refusal = profileRefusal(profile);
      return refusal ? { refusal } : { profile };
    });
  }
  if (type !== lib.fourcc('nclx')) return { profile: null };
  return withMemory(lib, ERROR_SIZE + 4, (at) => {
    lib._heif_image_handle_get_nclx_color_profile(at, handle, at + ERROR_SIZE);
    if (lib.HEAP32[at >> 2] !== 0) return { refusal: 'libheif cannot read its nclx description' };
    // struct heif_color_profile_nclx: version, then primaries, transfer and matrix code points, the
    // range flag, then the chromaticities.
    const nclx = lib.HEAPU32[(at + ERROR_SIZE) >> 2];
    const float = (offset) => lib.HEAPF32[(nclx + offset) >> 2];
    const pair = (offset) => [float(offset), float(offset + 4)];
    try {
      return profileForNclx({
        primariesCode: lib.HEAP32[(nclx + 4) >> 2],
        transferCode: lib.HEAP32[(nclx + 8) >> 2],
        primaries: { red: pair(20), green: pair(28), blue: pair(36), white: pair(44) },
      });
    } finally {
      lib._heif_nclx_color_profile_free(nclx);
    }
  });
}

/** The JPEG of `pixels`, with `profile` in it when there is one. */
async function jpegOf(pixels, quality, profile) {
  const canvas = new OffscreenCanvas(pixels.width, pixels.height);
  canvas.getContext('2d').putImageData(pixels, 0, 0);
  const jpeg = await canvas.convertToBlob({ type: 'image/jpeg', quality });
  if (!profile) return jpeg;
  return withIccProfile(new Uint8Array(await jpeg.arrayBuffer()), profile);
}

async function convert({ bytes, quality }) {
  const lib = await libheif();
  const { images, free } = readHeifImages(lib, bytes);
  try {
    if (images.length === 0) throw new Error('No image found in the HEIF file');
    for (const image of images) {
      const pixels = await render(image);
      if (!pixels) continue;
      const { profile, refusal } = colourProfile(lib, image);
      if (refusal) {
        console.warn(`${LOG_PREFIX}The HEIF image's colour profile cannot be used (${refusal}): it is shown with its colours as stored`);
      }
      return await jpegOf(pixels, quality, profile);
    }
    throw new Error('No image of the HEIF file could be decoded');
  } finally {
    free();
  }
}

serveRequests(self, convert);
