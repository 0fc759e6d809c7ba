// Metadata of an image file: the flat tag map (value and description of each tag) and, for
// camera RAW files, the JPEG thumbnail that the second image directory (IFD1) points to.
//
// exifreader parses plain TIFF-based RAW files (CR2, NEF, DNG, ARW, PEF, SRW) as they are. Three
// vendors bend the container: Olympus and Panasonic write TIFF with their own magic number, and
// Fujifilm wraps a JPEG (which carries the EXIF data) in a header of its own. Those are handled
// here before exifreader sees the bytes.
import ExifReader from 'exifreader';

const TIFF_MAGIC = 42;
/** Magic numbers that vendors put where TIFF has 42: "RO" and "RS" (Olympus), 0x55 (Panasonic). */
const VENDOR_TIFF_MAGICS = [0x4f52, 0x5352, 0x55];
const PANASONIC_MAGIC = 0x55;
const PANASONIC_JPG_FROM_RAW = 0x2e;
const FUJIFILM_SIGNATURE = 'FUJIFILMCCD-RAW';
const FUJIFILM_JPEG_OFFSET_AT = 84;
const FUJIFILM_JPEG_LENGTH_AT = 88;

/**
 * Reads `bytes` (a Uint8Array, not changed). Returns { tags, thumbnail }: the flat tag map and
 * the EXIF thumbnail's JPEG bytes or null. Throws when the file holds no metadata it can read.
 */
export function readMetadata(bytes) {
  if (startsWithText(bytes, FUJIFILM_SIGNATURE)) return readFujifilm(bytes);
  const magic = tiffMagic(bytes);
  if (magic !== null && VENDOR_TIFF_MAGICS.includes(magic)) return readVendorTiff(bytes, magic);
  return fromTags(ExifReader.load(bytes));
}

/**
 * True when `head`, the start of a file, holds all the metadata that `readMetadata` reads from the
 * whole file: a JPEG whose scan starts within it, since nothing after the start of the scan is
 * read (but the images of a multi-picture file, which are never shown). Other formats may keep
 * theirs anywhere: PNG after the image data, TIFF and the ISO containers wherever their offsets
 * point, so only their whole file tells.
 */
export function holdsAllMetadata(head) {
  if (head.length < 2 || head[0] !== 0xff || head[1] !== 0xd8) return false;
  try {
    const { metadataRange } = ExifReader.load(head, { expanded: true, includeOffsets: true, excludeTags: { mpf: true } });
    return metadataRange?.complete === true;
  } catch {
    return false;
  }
}

function fromTags(loaded) {
  const { Thumbnail: thumbnailTags, ...tags } = loaded;
  const image = thumbnailTags?.image;
  return { tags, thumbnail: image && image.byteLength > 0 ? new Uint8Array(image) : null };
}

function startsWithText(bytes, text) {
  if (bytes.length < text.length) return false;
  for (let i = 0; i < text.length; i++) if (bytes[i] !== text.charCodeAt(i)) return false;
  return true;
}

/** The 16-bit number after a TIFF byte-order mark ("II" or "MM"), or null. */
function tiffMagic(bytes) {
  const littleEndian = littleEndianOf(bytes);
  if (littleEndian === null || bytes.length < 8) return null;
  return view(bytes).getUint16(2, littleEndian);
}

function littleEndianOf(bytes) {
  if (bytes[0] === 0x49 && bytes[1] === 0x49) return true;
  if (bytes[0] === 0x4d && bytes[1] === 0x4d) return false;
  return null;
}

const view = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/**
 * A TIFF with a vendor magic: read as plain TIFF by changing the two magic bytes for the
 * duration of the (synchronous) read and restoring them, which spares a copy of the file.
 */
function readVendorTiff(bytes, magic) {
  const littleEndian = littleEndianOf(bytes);
  const dataView = view(bytes);
  dataView.setUint16(2, TIFF_MAGIC, littleEndian);
  let result;
  try {
    result = fromTags(ExifReader.load(bytes));
  } finally {
    dataView.setUint16(2, magic, littleEndian);
  }
  if (result.thumbnail === null && magic === PANASONIC_MAGIC) {
    const preview = ifd0Bytes(bytes, PANASONIC_JPG_FROM_RAW);
    if (preview) result.thumbnail = thumbnailOfEmbeddedJpeg(preview);
  }
  return result;
}

/** The bytes that IFD0's entry `tag` points to (for entries of one-byte types), or null. */
function ifd0Bytes(bytes, tag) {
  const littleEndian = littleEndianOf(bytes);
  const dataView = view(bytes);
  const ifd = dataView.getUint32(4, littleEndian);
  if (ifd + 2 > bytes.length) return null;
  const count = dataView.getUint16(ifd, littleEndian);
  for (let i = 0; i < count; i++) {
    const at = ifd + 2 + i * 12;
    if (at + 12 > bytes.length) return null;
    if (dataView.getUint16(at, littleEndian) !== tag) continue;
    const length = dataView.getUint32(at + 4, littleEndian);
    const offset = dataView.getUint32(at + 8, littleEndian);
    return length > 4 && offset + length <= bytes.length ? bytes.subarray(offset, offset + length) : null;
  }
  return null;
}

function thumbnailOfEmbeddedJpeg(jpeg) {
  try {
    return fromTags(ExifReader.load(jpeg)).thumbnail;
  } catch {
    return null; // a preview without readable EXIF data simply has no thumbnail
  }
}

/** Fujifilm: the header locates a JPEG whose EXIF data is the file's metadata. */
function readFujifilm(bytes) {
  if (bytes.length < FUJIFILM_JPEG_LENGTH_AT + 4) throw new Error('Truncated Fujifilm RAW header');
  const dataView = view(bytes);
  const offset = dataView.getUint32(FUJIFILM_JPEG_OFFSET_AT, false);
  const length = dataView.getUint32(FUJIFILM_JPEG_LENGTH_AT, false);
  if (length === 0 || offset + length > bytes.length) throw new Error('Fujifilm RAW without a readable preview');
  return fromTags(ExifReader.load(bytes.subarray(offset, offset + length)));
}
