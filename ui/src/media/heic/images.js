// The images of a HEIF file, read by libheif without decoding any pixel: each one's declared size
// is held to the viewer's pixel limit before anything is decoded. (libheif's own size limit is
// reached in libheif-js only through a raw function over the context's address, which its context
// object does not give out: the declared size is the one guard.)
import { frameSizeRefusal } from '../pixelLimit.js';

/**
 * The top-level images of the HEIF file in `bytes`, read with `lib` (libheif-js), and `free`,
 * which releases them and the file; throws the pixel limit's refusal for an image declared larger.
 */
export function readHeifImages(lib, bytes) {
  const decoder = new lib.HeifDecoder();
  const images = decoder.decode(bytes);
  const free = () => {
    for (const image of images) image.free();
    if (decoder.decoder) lib.heif_context_free(decoder.decoder);
    decoder.decoder = null;
  };
  for (const image of images) {
    const refusal = frameSizeRefusal(image.get_width(), image.get_height());
    if (refusal) {
      free();
      throw refusal;
    }
  }
  return { images, free };
}
