// Where the cells of the thumbnail strip and of the mosaic lie, so that only the visible ones are
// drawn and a cell can be scrolled to before it exists.

/**
 * The items of a run of `count` items spaced `stride` px apart from `start`, each `length` px
 * long, that meet the window [offset, offset + extent), widened by `overscan` items on each side:
 * { first, end } (end excluded).
 */
export function visibleItems({ offset, extent, start, stride, length, count, overscan = 0 }) {
  if (count === 0 || stride <= 0) return { first: 0, end: 0 };
  const first = Math.floor((offset - start - length) / stride) + 1;
  const end = Math.min(count, Math.max(0, Math.ceil((offset + extent - start) / stride) + overscan));
  return { first: Math.min(end, Math.max(0, first - overscan)), end };
}

/**
 * Where to scroll so that an item of `length` px at `position` comes to the middle of a view of
 * `extent` px now scrolled to `offset`; null when the item already lies wholly in view.
 */
export function centringScroll({ position, length, offset, extent }) {
  if (position >= offset && position + length <= offset + extent) return null;
  return position - extent / 2 + length / 2;
}

const STRIP_PADDING = 10;
const STRIP_GAP = 8;

/** The left edge of the strip's cell `index` in the strip's content. */
export const stripCellLeft = (index, cellSize) => STRIP_PADDING + index * (cellSize + STRIP_GAP);

/** The width of the strip's content for `count` cells. */
export const stripWidth = (count, cellSize) =>
  count === 0 ? 0 : 2 * STRIP_PADDING + count * cellSize + (count - 1) * STRIP_GAP;

const MOSAIC_MIN_CELL = 150;
const MOSAIC_GAP = 16;
export const MOSAIC_PADDING_TOP = 60;

/**
 * The mosaic grid for a content width: as many columns of at least 150 px as fit with 16 px gaps
 * (at least one), sharing the width; cells are square. { columns, cellSize, rowStride, rows }.
 */
export function mosaicGrid(width, count) {
  const columns = Math.max(1, Math.floor((width + MOSAIC_GAP) / (MOSAIC_MIN_CELL + MOSAIC_GAP)));
  const cellSize = Math.max(0, (width - (columns - 1) * MOSAIC_GAP) / columns);
  return { columns, cellSize, rowStride: cellSize + MOSAIC_GAP, rows: Math.ceil(count / columns) };
}
