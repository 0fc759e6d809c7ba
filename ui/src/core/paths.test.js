import { describe, expect, it } from 'vitest';
import { parentPath, trimTrailingSlash } from './paths.js';

describe('path helpers', () => {
  it.each([
    ['/home/me/', '/home/me'],
    ['/home/me', '/home/me'],
    ['/', '/'],
    ['/a//', '/a/'],
  ])('trimTrailingSlash(%j) is %j', (path, expected) => {
    expect(trimTrailingSlash(path)).toBe(expected);
  });

  it.each([
    ['/home/me/Pictures', '/home/me'],
    ['/home', '/'],
    ['/', '/'],
  ])('the parent of %j is %j', (path, expected) => {
    expect(parentPath(path)).toBe(expected);
  });
});
