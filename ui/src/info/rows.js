// What the information panel shows: its rows in order, each present only when it has something to say.
import { presentDescription } from './exifText.js';

const KIB = 1024;
const MIB = 1024 * 1024;

/**
 * A file size, 1024-based, with one decimal from KB on: "512 B", "1.3 KB", "5120.0 MB".
 * Dividing by a power of two is exact, so toFixed rounds true halves upward ("1.25" → "1.3").
 */
export function formatSize(bytes) {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** One row: the message key of its label, its value text and, for the location, a tooltip. */
function row(key, value, title = null) {
  return { key, value: String(value), title };
}

/**
 * The panel's rows, left to right. File, dimensions and size are always there; the others only
 * when the metadata (or the GPS position) holds them.
 */
export function infoRows({ currentImage, naturalSize, fileSize, exifTags, gpsPosition, placeName }) {
  const rows = [
    row('file', currentImage?.name ?? ''),
    row('dimensions', `${naturalSize.width} × ${naturalSize.height} px`),
    row('size', formatSize(fileSize)),
  ];
  const description = (name) => presentDescription(exifTags, name);

  const date = description('DateTimeOriginal');
  if (date !== null) rows.push(row('date', date));

  const camera = [description('Make'), description('Model')].filter((part) => part !== null);
  if (camera.length > 0) rows.push(row('camera', camera.join(' ')));

  const exposure = description('ExposureTime');
  if (exposure !== null) rows.push(row('exposure', `${exposure}s`));

  const aperture = description('FNumber');
  if (aperture !== null) rows.push(row('aperture', aperture));

  const iso = description('ISOSpeedRatings');
  if (iso !== null) rows.push(row('iso', iso));

  const focalLength = description('FocalLength');
  if (focalLength !== null) rows.push(row('focalLength', focalLength));

  if (gpsPosition) rows.push(row('location', placeName ?? gpsPosition.display, gpsPosition.display));
  return rows;
}
