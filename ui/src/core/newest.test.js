import { describe, expect, it } from 'vitest';
import { newestWins } from './newest.js';

describe('newest-wins tickets', () => {
  it('lets only the last ticket taken win, whatever order the work finishes in', () => {
    const loads = newestWins();
    expect(loads.latest()).toBe(0);
    const first = loads.take();
    expect(loads.isNewest(first)).toBe(true);
    const second = loads.take();
    const third = loads.take();
    expect([first, second, third].map(loads.isNewest)).toEqual([false, false, true]);
    expect(loads.latest()).toBe(third);
    expect(loads.isNewest(0)).toBe(false); // nothing taken yet counts as no ticket
  });

  it('keeps each counter to itself', () => {
    const folders = newestWins();
    const images = newestWins();
    const folder = folders.take();
    const image = images.take();
    images.take();
    expect(folders.isNewest(folder)).toBe(true);
    expect(images.isNewest(image)).toBe(false);
  });

  it('never gives the same ticket twice', () => {
    const loads = newestWins();
    const tickets = Array.from({ length: 1000 }, () => loads.take());
    expect(new Set(tickets).size).toBe(1000);
    expect(tickets.filter(loads.isNewest)).toEqual([tickets.at(-1)]);
  });
});
