// Moving through the folder's image list. The index changes at once; the picture follows when its
// load has finished, and a newer move supersedes an unfinished load.
import { hasNext, hasPrevious, state } from '../core/state.js';
import { scrollThumbnailIntoView } from '../thumbs/bar.js';
import { loadImageForNavigation } from './loading.js';
import { movingOn, noteMove } from './ahead.js';

/** Moves to `index` and starts loading its image; resolves when that load has ended (callers need not wait). */
function showAt(index) {
  noteMove(state.currentIndex, index);
  state.currentIndex = index;
  const entry = state.images[state.currentIndex];
  scrollThumbnailIntoView(state.currentIndex, { instant: movingOn() });
  return entry ? loadImageForNavigation(entry.path) : Promise.resolve();
}

export function goPrev() {
  if (!hasPrevious.value) return Promise.resolve();
  return showAt(state.currentIndex - 1);
}

export function goNext() {
  if (!hasNext.value) return Promise.resolve();
  return showAt(state.currentIndex + 1);
}

/** Shows the image at `index`; the current index loads it again; outside the list nothing. */
export function goTo(index) {
  if (!Number.isInteger(index) || index < 0 || index >= state.images.length) return Promise.resolve();
  return showAt(index);
}
