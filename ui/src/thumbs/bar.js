// The thumbnail bar: shown or hidden (stored), resized by its handle, scrolled by the wheel, and
// kept on the current image.
import { nextTick, ref } from 'vue';
import { state, thumbnailSize, thumbnailsScrollRef } from '../core/state.js';
import { writePreference } from '../core/prefs.js';
import { resizeDrag } from '../core/resizeDrag.js';
import { centringScroll, stripCellLeft } from './layout.js';

/**
 * Where a smooth scroll of the strip is taking it, until it gets there (null otherwise): the cells
 * in view for the thumbnail run are those there already.
 */
export const stripScrollTarget = ref(null);

const BAR_MIN_HEIGHT = 60;
const BAR_MAX_HEIGHT = 300;

export function toggleThumbnails() {
  state.showThumbnails = !state.showThumbnails;
  writePreference('showThumbnails', state.showThumbnails);
}

/** The bar's height for a pointer at `y` in a window `innerHeight` px high. */
export function barHeightFor(innerHeight, y) {
  return Math.round(Math.max(BAR_MIN_HEIGHT, Math.min(BAR_MAX_HEIGHT, innerHeight - y)));
}

export const { start: startThumbnailsResize } = resizeDrag('resizingThumbnails', (event) => {
  state.thumbnailsHeight = barHeightFor(window.innerHeight, event.clientY);
  writePreference('thumbnailsHeight', state.thumbnailsHeight);
});

/**
 * The wheel over the strip scrolls it sideways by deltaX + deltaY, once: the web view's own
 * scrolling is cancelled (it would move the strip a second time for deltaX), and the event does
 * not reach the main area, where it would zoom or change the image.
 */
export function scrollThumbnailsByWheel(event) {
  event.stopPropagation();
  event.preventDefault();
  const strip = thumbnailsScrollRef.value;
  stripScrollTarget.value = null;
  if (strip) strip.scrollLeft += event.deltaX + event.deltaY;
}

/**
 * Scrolls the strip so that a thumbnail lying partly outside it comes to its middle: smoothly, or
 * at once when `instant` (the moves of a held key: a smooth scroll repaints the strip frame after
 * frame, and the key's presses would wait behind those frames). The cell is judged where a scroll
 * under way takes the strip, so that the presses that follow it start no other.
 */
export async function scrollThumbnailIntoView(index = state.currentIndex, { instant = false } = {}) {
  await nextTick();
  const strip = thumbnailsScrollRef.value;
  if (!strip || index < 0 || index >= state.images.length) return;
  const target = centringScroll({
    position: stripCellLeft(index, thumbnailSize.value),
    length: thumbnailSize.value,
    offset: stripScrollTarget.value ?? strip.scrollLeft,
    extent: strip.clientWidth,
  });
  if (target === null) return;
  const reached = Math.max(0, Math.min(target, strip.scrollWidth - strip.clientWidth));
  // A scroll that does not move the strip sends no scroll event that would end it.
  stripScrollTarget.value = Math.abs(reached - strip.scrollLeft) < 1 ? null : reached;
  strip.scrollTo({ left: target, behavior: instant ? 'instant' : 'smooth' });
}
