// Colour profiles and pictures carrying them, for the end-to-end tests: the profiles come from
// icc-profile.c (lcms2, built here), ImageMagick attaches them, libvips makes the sRGB colours that
// the viewer must show.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO } from './harness.mjs';

const work = mkdtempSync(join(tmpdir(), 'varlo-colour-profiles-'));
const tool = join(work, 'icc-profile');

/** The file of the test profile `name` ("p3", "rec2020", "swap", "grey-linear"), made once. */
export function profileFile(name) {
  if (!existsSync(tool)) {
    execFileSync('sh', ['-c', `gcc -O2 -o ${tool} ${REPO}/tests/e2e/icc-profile.c $(pkg-config --cflags --libs lcms2)`]);
  }
  const file = join(work, `${name}.icc`);
  if (!existsSync(file)) execFileSync(tool, [name, file]);
  return file;
}

/** `picture` written to `file` with the profile `name` attached, its colour values unchanged. */
export function withProfile(picture, name, file, extra = []) {
  execFileSync('convert', [picture, '-profile', profileFile(name), ...extra, file]);
  return file;
}

let made = 0;
/** A new file name in this module's folder, away from the folders the viewer lists. */
export const scratchFile = (suffix) => join(work, `${(made += 1)}${suffix}`);

/**
 * The sRGB colours that the stored colours of `file` stand for under the profile `name` (relative
 * colorimetric, as lcms converts them), as a PNG; "embedded" takes the file's own profile (libvips'
 * CMYK one for a CMYK file without).
 */
export function srgbOf(file, name) {
  const srgb = scratchFile('.png');
  const relative = ['--intent', 'relative'];
  if (name === 'embedded') {
    execFileSync('vips', ['icc_transform', file, srgb, 'srgb', '--embedded', '--input-profile', 'cmyk', ...relative]);
    return srgb;
  }
  const stored = scratchFile('.png');
  execFileSync('vips', ['copy', file, stored]);
  execFileSync('vips', ['icc_transform', stored, srgb, 'srgb', '--input-profile', profileFile(name), ...relative]);
  return srgb;
}

/** A JPEG's bytes with `profile` (bytes) as its ICC profile segment, written as it stands. */
export function jpegWithProfile(jpeg, profile) {
  const head = Buffer.alloc(18);
  head.set([0xff, 0xe2]);
  head.writeUInt16BE(16 + profile.length, 2);
  head.write('ICC_PROFILE\0', 4, 'latin1');
  head.set([1, 1], 16);
  return Buffer.concat([jpeg.subarray(0, 2), head, profile, jpeg.subarray(2)]);
}

/** A profile lcms cannot read: the start of a real one. */
export const brokenProfile = () => readFileSync(profileFile('p3')).subarray(0, 100);

/** An AVIF's bytes with its nclx colour description set to `primaries` and `transfer`. */
export function withNclx(avif, primaries, transfer) {
  const at = avif.indexOf('colrnclx');
  if (at < 0) throw new Error('the AVIF has no nclx colour description');
  const out = Buffer.from(avif);
  out.writeUInt16BE(primaries, at + 8);
  out.writeUInt16BE(transfer, at + 10);
  return out;
}

/** A HEIC file's bytes whose ICC colour box ("prof") becomes an nclx one of the same size. */
export function heicWithNclx(heic, primaries, transfer) {
  const at = heic.indexOf('colrprof');
  if (at < 0) throw new Error('the HEIC has no ICC colour box');
  const out = Buffer.from(heic);
  out.write('nclx', at + 4, 'latin1');
  out.writeUInt16BE(primaries, at + 8);
  out.writeUInt16BE(transfer, at + 10);
  out.writeUInt16BE(6, at + 12); // the matrix the encoder used
  out[at + 14] = 0x80; // full range
  return out;
}

/** Writes `bytes` to `file` and returns its path. */
export function written(file, bytes) {
  writeFileSync(file, bytes);
  return file;
}
