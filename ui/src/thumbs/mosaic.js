// The mosaic: opened and closed, and the current cell kept in view.
import { nextTick } from 'vue';
import { mosaicContainerRef, state } from '../core/state.js';
import { MOSAIC_PADDING_TOP, centringScroll, mosaicGrid } from './layout.js';

/** Opens or closes the mosaic; the view centres the current cell once it is there (MosaicView.vue). */
export function toggleMosaic() {
  state.mosaicActive = !state.mosaicActive;
}

export function closeMosaic() {
  state.mosaicActive = false;
}

/** The grid's content width: the view's width without its side padding. */
function gridWidth(view) {
  const grid = view.querySelector('.mosaic-grid');
  return grid ? grid.clientWidth : view.clientWidth;
}

/** Scrolls the current cell to the middle of the mosaic, always or only when it is not wholly shown. */
async function centreCurrentCell(onlyWhenHidden) {
  await nextTick();
  const view = mosaicContainerRef.value;
  const index = state.currentIndex;
  if (!view || index < 0 || index >= state.images.length) return;
  const grid = mosaicGrid(gridWidth(view), state.images.length);
  const position = MOSAIC_PADDING_TOP + Math.floor(index / grid.columns) * grid.rowStride;
  const scroll = { position, length: grid.cellSize, offset: view.scrollTop, extent: view.clientHeight };
  const target = onlyWhenHidden ? centringScroll(scroll) : position - scroll.extent / 2 + grid.cellSize / 2;
  if (target !== null) view.scrollTo({ top: target, behavior: 'smooth' });
}

/** Centres the current image's cell: each time the mosaic opens, once its view is in the page. */
export function scrollMosaicToCurrent() {
  return centreCurrentCell(false);
}

/** Brings a new current cell that lies partly out of view to the middle of the mosaic. */
export function keepCurrentCellInView() {
  return centreCurrentCell(true);
}

/**
 * The wheel over the mosaic: a mostly vertical turn scrolls the grid (the web view's own scrolling)
 * and goes no further; a mostly horizontal one goes on to the main area, where it is a swipe.
 */
export function scrollMosaicByWheel(event) {
  if (Math.abs(event.deltaY) >= Math.abs(event.deltaX)) event.stopPropagation();
}
