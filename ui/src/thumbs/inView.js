// The cells the thumbnail bar and the mosaic show now, by index in the image list: the thumbnail
// run makes theirs first, nearest to the current image first, and follows them as they scroll.

/** Who shows cells ('bar', 'mosaic') -> { first, end } (end excluded). */
const shown = new Map();

/** The cells `owner` shows now; an empty range or null when it shows none. */
export function showCells(owner, range) {
  if (range && range.end > range.first) shown.set(owner, { first: range.first, end: range.end });
  else shown.delete(owner);
}

/** The indices of the cells in view, below `count`, nearest to `current` first (the earlier of two as near). */
export function cellsInViewOutward(current, count) {
  const indices = new Set();
  for (const { first, end } of shown.values()) {
    for (let index = first; index < Math.min(end, count); index += 1) indices.add(index);
  }
  return [...indices].sort((a, b) => Math.abs(a - current) - Math.abs(b - current) || a - b);
}
