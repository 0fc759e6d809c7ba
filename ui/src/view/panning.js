// Drag panning of a picture that does not fit: from a mouse-down on the image area to the next
// mouse-up anywhere in the window. The offset is not bounded; the picture can be dragged out of sight.
import { state, imageWrapper } from '../core/state.js';
import { TOOLBAR_HEIGHT } from './viewport.js';

/** Below half a pixel, a fitted picture's size differs from its area's by rounding only. */
const OVERFLOW_SLACK = 0.5;

/** The image area's client size, or null while it is not shown. */
export const areaOf = (element) => (element ? { width: element.clientWidth, height: element.clientHeight } : null);

/**
 * Whether a picture of `natural` size at `zoom` can be dragged in an image area of client size
 * `area`: when it is zoomed beyond its natural size, or drawn larger than the space below the
 * toolbar in either direction (a large photo zoomed to 97 % still hides most of itself).
 */
export function canPan(zoom, natural, area) {
  if (zoom > 1) return true;
  // An area not laid out yet has no space to overflow.
  if (!area || area.width <= 0 || area.height <= TOOLBAR_HEIGHT) return false;
  return (
    natural.width * zoom > area.width + OVERFLOW_SLACK ||
    natural.height * zoom > area.height - TOOLBAR_HEIGHT + OVERFLOW_SLACK
  );
}

/** Mouse-down on the image area: a pan starts only when the picture can be dragged. */
export function startPan(event) {
  if (!canPan(state.zoom, state.naturalSize, areaOf(imageWrapper.value))) return;
  state.isPanning = true;
  state.panStart = { x: event.clientX - state.panOffset.x, y: event.clientY - state.panOffset.y };
}

/** Mouse-move on the window. */
export function continuePan(event) {
  if (!state.isPanning) return;
  state.panOffset = { x: event.clientX - state.panStart.x, y: event.clientY - state.panStart.y };
}

/** Mouse-up on the window. */
export function endPan() {
  state.isPanning = false;
}
