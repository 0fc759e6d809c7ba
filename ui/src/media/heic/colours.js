// The colours of a HEIC/HEIF conversion: the image's ICC profile, or the profile its nclx colour
// description stands for, goes into the JPEG made of it, whose colours the web view converts to
// sRGB from that profile when it shows it (the thumbnail and the histogram see the same). Stored
// colours stay as libheif decodes them, so a rotated copy keeps them with their profile.

const D50 = [0.9642, 1, 0.8249];
const BRADFORD = [
  [0.8951, 0.2664, -0.1614],
  [-0.7502, 1.7135, 0.0367],
  [0.0389, -0.0685, 1.0296],
];

const times = (m, v) => m.map((row) => row[0] * v[0] + row[1] * v[1] + row[2] * v[2]);
const product = (a, b) => a.map((row) => [0, 1, 2].map((j) => row[0] * b[0][j] + row[1] * b[1][j] + row[2] * b[2][j]));

function inverse(m) {
  const [[a, b, c], [d, e, f], [g, h, i]] = m;
  const det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return [
    [(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
    [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
    [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det],
  ];
}

const xyz = ([x, y]) => [x / y, 1, (1 - x - y) / y];

/** The Bradford adaptation from the white point `white` ([x, y]) to D50. */
function adaptationToD50(white) {
  const [source, target] = [times(BRADFORD, xyz(white)), times(BRADFORD, D50)];
  const gains = [0, 1, 2].map((i) => [0, 1, 2].map((j) => (i === j ? target[i] / source[i] : 0)));
  return product(inverse(BRADFORD), product(gains, BRADFORD));
}

/**
 * The XYZ (D50) of full red, green and blue for primaries and a white point given as [x, y]
 * chromaticities, adapted to D50 as lcms and ICC profiles have them.
 */
export function colorantsFor({ red, green, blue, white }) {
  const columns = [xyz(red), xyz(green), xyz(blue)];
  const primaries = [0, 1, 2].map((row) => columns.map((column) => column[row]));
  const scale = times(inverse(primaries), xyz(white));
  const toXyz = primaries.map((row) => row.map((value, j) => value * scale[j]));
  const adapted = product(adaptationToD50(white), toXyz);
  return { red: adapted.map((row) => row[0]), green: adapted.map((row) => row[1]), blue: adapted.map((row) => row[2]) };
}

/**
 * Transfer characteristics (ITU-T H.273 code points) as ICC parametric curves: [function type,
 * parameters]. sRGB's for an unspecified one, as a picture without profile is taken.
 */
const SRGB_CURVE = [3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]];
const BT709_CURVE = [3, [1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081]];
const CURVES = new Map([
  [2, SRGB_CURVE], [13, SRGB_CURVE], [1, BT709_CURVE], [6, BT709_CURVE], [14, BT709_CURVE], [15, BT709_CURVE],
  [4, [0, [2.2]]], [5, [0, [2.8]]], [8, [0, [1]]],
]);

const SRGB_PRIMARIES = [1, 2]; // BT.709, unspecified
const BT709 = { red: [0.64, 0.33], green: [0.3, 0.6], blue: [0.15, 0.06], white: [0.3127, 0.329] };

/** A growing big-endian byte buffer. */
function writer() {
  const bytes = [];
  const out = {
    bytes,
    u8: (value) => { bytes.push(value & 0xff); },
    u16: (value) => { out.u8(value >> 8); out.u8(value); },
    u32: (value) => [24, 16, 8, 0].forEach((shift) => out.u8(value >>> shift)),
    text: (text) => [...text].forEach((c) => out.u8(c.charCodeAt(0))),
    fixed: (value) => out.u32(Math.round(value * 65536) | 0),
    pad: () => { while (bytes.length % 4) out.u8(0); },
  };
  return out;
}

function tagData(write) {
  const data = writer();
  write(data);
  data.pad();
  return data.bytes;
}

const xyzTag = (values) => tagData((t) => { t.text('XYZ '); t.u32(0); values.forEach(t.fixed); });
const curveTag = ([type, parameters]) => tagData((t) => {
  t.text('para'); t.u32(0); t.u16(type); t.u16(0); parameters.forEach(t.fixed);
});
const textTag = (text) => tagData((t) => {
  t.text('mluc'); t.u32(0); t.u32(1); t.u32(12); t.text('enUS'); t.u32(text.length * 2); t.u32(28);
  [...text].forEach((c) => t.u16(c.charCodeAt(0)));
});
const matrixTag = (matrix) => tagData((t) => { t.text('sf32'); t.u32(0); matrix.flat().forEach(t.fixed); });

/** An ICC (version 4) display profile of three primaries, a white point and one tone curve. */
function matrixProfile({ description, primaries, curve }) {
  const colorants = colorantsFor(primaries);
  const trc = curveTag(curve);
  const tags = [
    ['desc', textTag(description)], ['wtpt', xyzTag(D50)], ['chad', matrixTag(adaptationToD50(primaries.white))],
    ['rXYZ', xyzTag(colorants.red)], ['gXYZ', xyzTag(colorants.green)], ['bXYZ', xyzTag(colorants.blue)],
    ['rTRC', trc], ['gTRC', trc], ['bTRC', trc],
  ];
  const out = writer();
  let offset = 128 + 4 + tags.length * 12;
  const placed = new Map(); // one copy of the curve serves the three channels
  const table = tags.map(([signature, data]) => {
    if (!placed.has(data)) {
      placed.set(data, offset);
      offset += data.length;
    }
    return [signature, placed.get(data), data.length];
  });
  out.u32(offset);
  out.u32(0);
  out.u32(0x04200000);
  out.text('mntrRGB XYZ ');
  for (let i = 0; i < 12; i += 1) out.u8(0); // date
  out.text('acsp');
  for (let i = 0; i < 28; i += 1) out.u8(0); // platform, flags, device, attributes, intent
  D50.forEach(out.fixed);
  while (out.bytes.length < 128) out.u8(0);
  out.u32(tags.length);
  for (const [signature, at, length] of table) {
    out.text(signature);
    out.u32(at);
    out.u32(length);
  }
  for (const data of placed.keys()) out.bytes.push(...data);
  return Uint8Array.from(out.bytes);
}

/**
 * The ICC profile that an nclx colour description stands for: { profile } (null when the colours
 * are shown as they stand: sRGB, or left unspecified), or { refusal } for a transfer that no ICC
 * profile describes (PQ, HLG). `primaries` holds the chromaticities libheif gives for the code
 * point (all 0 for an unspecified one).
 */
export function profileForNclx({ primariesCode, transferCode, primaries }) {
  const srgbPrimaries = SRGB_PRIMARIES.includes(primariesCode) || !(primaries.white[0] > 0);
  if (srgbPrimaries && (transferCode === 13 || transferCode === 2)) return { profile: null };
  const curve = CURVES.get(transferCode);
  if (!curve) return { refusal: `its transfer characteristics ${transferCode} have no ICC profile` };
  return {
    profile: matrixProfile({
      description: `nclx primaries ${primariesCode}, transfer ${transferCode}`,
      primaries: srgbPrimaries ? BT709 : primaries,
      curve,
    }),
  };
}

const readU32 = (bytes, at) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
const readText = (bytes, at, length) => String.fromCharCode(...bytes.subarray(at, at + length));

/** Why an ICC profile cannot convert the RGB picture libheif decodes; null when it can. */
export function profileRefusal(profile) {
  if (profile.length < 132 || readText(profile, 36, 4) !== 'acsp') return 'it is no ICC profile';
  if (readU32(profile, 0) > profile.length) return 'it is cut short';
  const space = readText(profile, 16, 4);
  if (space !== 'RGB ') return `it describes ${space.trim()} colours, the picture is RGB`;
  return null;
}

const SEGMENT_DATA = 65535 - 2 - 14; // a segment's length field, "ICC_PROFILE\0", its number and count

/** The JPEG `jpeg` (bytes) with `profile` in ICC_PROFILE segments after its JFIF segment, as a Blob. */
export function withIccProfile(jpeg, profile) {
  const count = Math.ceil(profile.length / SEGMENT_DATA);
  const afterJfif = jpeg[2] === 0xff && jpeg[3] === 0xe0 ? 4 + ((jpeg[4] << 8) | jpeg[5]) : 2;
  const segments = [];
  for (let i = 0; i < count; i += 1) {
    const data = profile.subarray(i * SEGMENT_DATA, (i + 1) * SEGMENT_DATA);
    const length = 2 + 14 + data.length;
    const segment = new Uint8Array(2 + length);
    segment.set([0xff, 0xe2, length >> 8, length & 0xff]);
    segment.set([...'ICC_PROFILE'].map((c) => c.charCodeAt(0)), 4);
    segment.set([0, i + 1, count], 15);
    segment.set(data, 18);
    segments.push(segment);
  }
  return new Blob([jpeg.subarray(0, afterJfif), ...segments, jpeg.subarray(afterJfif)], { type: 'image/jpeg' });
}
