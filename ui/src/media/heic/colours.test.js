import { describe, expect, it } from 'vitest';
import { colorantsFor, profileForNclx, profileRefusal, withIccProfile } from './colours.js';

const D65 = [0.3127, 0.329];
const BT709 = { red: [0.64, 0.33], green: [0.3, 0.6], blue: [0.15, 0.06], white: D65 };
const P3 = { red: [0.68, 0.32], green: [0.265, 0.69], blue: [0.15, 0.06], white: D65 };
const UNSPECIFIED = { red: [0, 0], green: [0, 0], blue: [0, 0], white: [0, 0] };

const u32 = (bytes, at) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
const text = (bytes, at, length) => String.fromCharCode(...bytes.subarray(at, at + length));
const fixed = (bytes, at) => (u32(bytes, at) | 0) / 65536;

/** The tags of an ICC profile: signature -> its data. */
function tagsOf(profile) {
  const tags = new Map();
  for (let i = 0; i < u32(profile, 128); i += 1) {
    const entry = 132 + i * 12;
    tags.set(text(profile, entry, 4), profile.subarray(u32(profile, entry + 4), u32(profile, entry + 4) + u32(profile, entry + 8)));
  }
  return tags;
}
const xyzOf = (data) => [fixed(data, 8), fixed(data, 12), fixed(data, 16)];

describe('the colours of primaries', () => {
  // The colorants that ICC profiles of sRGB and Display P3 carry.
  it.each([
    ['sRGB', BT709, [[0.4361, 0.2225, 0.0139], [0.3851, 0.7169, 0.0971], [0.1431, 0.0606, 0.7141]]],
    ['Display P3', P3, [[0.5151, 0.2412, -0.0011], [0.292, 0.6922, 0.0419], [0.1571, 0.0666, 0.7841]]],
  ])('%s primaries adapted to D50', (_, primaries, expected) => {
    const { red, green, blue } = colorantsFor(primaries);
    [red, green, blue].forEach((colorant, i) => colorant.forEach((value, j) => expect(value).toBeCloseTo(expected[i][j], 3)));
  });
});

describe('the profile of an nclx description', () => {
  it.each([
    ['sRGB', 1, 13, BT709, 'none'],
    ['unspecified', 2, 2, UNSPECIFIED, 'none'],
    ['Display P3', 12, 13, P3, 'profile'],
    ['the BT.709 transfer', 1, 1, BT709, 'profile'],
    ['PQ', 9, 16, BT709, 'refusal'],
    ['HLG', 9, 18, BT709, 'refusal'],
  ])('%s', (_, primariesCode, transferCode, primaries, outcome) => {
    const made = profileForNclx({ primariesCode, transferCode, primaries });
    if (outcome === 'none') expect(made).toEqual({ profile: null });
    if (outcome === 'refusal') expect(made.refusal).toMatch(`transfer characteristics ${transferCode}`);
    if (outcome !== 'profile') return;
    const { profile } = made;
    expect(profileRefusal(profile)).toBeNull();
    expect(u32(profile, 0)).toBe(profile.length);
    const tags = tagsOf(profile);
    expect([...tags.keys()].sort()).toEqual(['bTRC', 'bXYZ', 'chad', 'desc', 'gTRC', 'gXYZ', 'rTRC', 'rXYZ', 'wtpt']);
    const { red } = colorantsFor(primaries);
    xyzOf(tags.get('rXYZ')).forEach((value, i) => expect(value).toBeCloseTo(red[i], 4));
    expect(xyzOf(tags.get('wtpt'))).toEqual([expect.closeTo(0.9642, 4), 1, expect.closeTo(0.8249, 4)]);
    const curve = tags.get('rTRC');
    expect(text(curve, 0, 4)).toBe('para');
    expect(fixed(curve, 12)).toBeCloseTo(transferCode === 13 ? 2.4 : 1 / 0.45, 4);
    expect(tags.get('gTRC').byteOffset).toBe(curve.byteOffset); // one curve for the three channels
  });
});

describe('profiles that cannot be used', () => {
  const valid = profileForNclx({ primariesCode: 12, transferCode: 13, primaries: P3 }).profile;
  const changed = (at, bytes) => {
    const copy = valid.slice();
    copy.set(bytes, at);
    return copy;
  };
  it.each([
    ['a matrix profile of RGB', valid, null],
    ['a few bytes', valid.subarray(0, 100), 'it is no ICC profile'],
    ['no signature', changed(36, [0, 0, 0, 0]), 'it is no ICC profile'],
    ['a profile cut short', valid.subarray(0, 200), 'it is cut short'],
    ['a CMYK profile', changed(16, [0x43, 0x4d, 0x59, 0x4b]), 'it describes CMYK colours, the picture is RGB'],
  ])('%s', (_, profile, refusal) => {
    expect(profileRefusal(profile)).toBe(refusal);
  });
});

describe('a profile put into a JPEG', () => {
  const JFIF = [0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x4a, 0x46, 0xff, 0xdb, 0x00, 0x02, 0xff, 0xd9];
  const reassembled = (jpeg) => {
    const parts = [];
    for (let at = 2; jpeg[at] === 0xff && jpeg[at + 1] !== 0xd9;) {
      const length = (jpeg[at + 2] << 8) | jpeg[at + 3];
      if (jpeg[at + 1] === 0xe2) {
        expect(text(jpeg, at + 4, 12)).toBe('ICC_PROFILE\0');
        parts.push({ number: jpeg[at + 16], count: jpeg[at + 17], data: jpeg.subarray(at + 18, at + 2 + length) });
      }
      at += 2 + length;
    }
    return parts;
  };

  it.each([
    ['a small profile, in one segment', 500, 1],
    ['a large one, in segments of at most 65519 bytes', 140000, 3],
  ])('%s after the JFIF segment', async (_, size, segments) => {
    const profile = Uint8Array.from({ length: size }, (__, i) => i % 251);
    const blob = withIccProfile(Uint8Array.from(JFIF), profile);
    expect(blob.type).toBe('image/jpeg');
    const jpeg = new Uint8Array(await blob.arrayBuffer());
    expect([...jpeg.subarray(0, 8)]).toEqual(JFIF.slice(0, 8));
    expect([jpeg[8], jpeg[9]]).toEqual([0xff, 0xe2]);
    const parts = reassembled(jpeg);
    expect(parts.map(({ number, count }) => [number, count])).toEqual(Array.from({ length: segments }, (__, i) => [i + 1, segments]));
    expect(parts.every(({ data }) => data.length <= 65519)).toBe(true);
    const whole = new Uint8Array(size);
    parts.reduce((at, { data }) => (whole.set(data, at), at + data.length), 0);
    expect(whole.every((value, i) => value === profile[i])).toBe(true);
    expect([...jpeg.subarray(jpeg.length - 6)]).toEqual(JFIF.slice(8));
  });
});
