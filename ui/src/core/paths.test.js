import { describe, expect, it } from 'vitest';
import { parentPath, sortedByName, trimTrailingSlash } from './paths.js';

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

describe('the order by name', () => {
  const collated = (list) => [...list].sort((a, b) => new Intl.Collator().compare(a.name, b.name));
  // Shuffled the same way each run: a stride through the list.
  const shuffled = (names) => names.map((_, i) => names[(i * 7919) % names.length]);
  const camera = Array.from({ length: 500 }, (_, i) => `IMG_${String(i).padStart(4, '0')}.jpg`);
  it.each([
    ['camera names', shuffled(camera)],
    ['cases mixed', ['b.jpg', 'B.jpg', 'a.jpg', 'A.jpg', 'Zèbre.jpg', 'zebra.jpg']],
    ['accents, punctuation and digits', ['é.jpg', 'e.jpg', 'f.jpg', '_1.jpg', '1_.jpg', '-a.jpg', 'a-.jpg', ' a.jpg', 'ß.jpg', 'ss.jpg']],
    ['names that tie, kept in the order they came', ['x.jpg', 'a\u200b.jpg', 'a.jpg', 'Cafe\u0301.jpg', 'Café.jpg']],
    ['the same name twice', ['b.jpg', 'a.jpg', 'b.jpg']],
    ['one name', ['a.jpg']],
    ['none', []],
  ])('is the collator\'s, whatever the names: %s', (_, names) => {
    const list = names.map((name, i) => ({ name, path: `/p/${i}` }));
    const before = [...list];
    expect(sortedByName(list)).toEqual(collated(list));
    expect(list).toEqual(before);
  });
});
