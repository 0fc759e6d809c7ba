// Inputs the HEIC converter refuses: files that already are PNG, GIF or JPEG pictures.

const SIGNATURES = [
  [0x89, 0x50, 0x4e, 0x47], // PNG
  [0x47, 0x49, 0x46, 0x38], // GIF
];
const JPEG_MARKERS = [0xe0, 0xe1, 0xe2, 0xe3, 0xe8];

/** The kind of picture `bytes` already is ("PNG", "GIF", "JPEG"), or null. */
export function alreadyDisplayableKind(bytes) {
  const starts = (signature) => signature.every((byte, i) => bytes[i] === byte);
  if (starts(SIGNATURES[0])) return 'PNG';
  if (starts(SIGNATURES[1])) return 'GIF';
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff && JPEG_MARKERS.includes(bytes[3])) return 'JPEG';
  return null;
}
