import { describe, expect, it } from 'vitest';
import { pathHash, pathHashName } from './pathHash.js';

describe('path hash', () => {
  it.each([
    ['', 0, '0'],
    ['abc', 96354, '96354'],
    ['/tmp/a.heic', -110168661, '110168661'],
    // The most negative value has no positive counterpart in 32 bits: the name must not overflow.
    ['/p/25xzeky', -2147483648, '2147483648'],
    // Outside the Basic Multilingual Plane a character counts as its two surrogate units.
    ['😀', 0xd83d * 31 + 0xde00, String(0xd83d * 31 + 0xde00)],
    // No normalisation: composed and decomposed forms hash differently.
    ['é', 0xe9, '233'],
    ['e\u0301', 0x65 * 31 + 0x301, String(0x65 * 31 + 0x301)],
  ])('%j hashes to %i, named %s', (path, hash, name) => {
    expect(pathHash(path)).toBe(hash);
    expect(pathHashName(path)).toBe(name);
  });

  it('wraps long paths to a signed 32-bit integer', () => {
    const hash = pathHash('/home/anna/Pictures/Holidays 2024/IMG_0001.HEIC'.repeat(20));
    expect(Number.isInteger(hash)).toBe(true);
    expect(hash).toBeGreaterThanOrEqual(-(2 ** 31));
    expect(hash).toBeLessThan(2 ** 31);
  });
});
