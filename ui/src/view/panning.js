// Drag panning of a zoomed picture: from a mouse-down on the image area to the next mouse-up
// anywhere in the window. The offset is not bounded; the picture can be dragged out of sight.
import { state } from '../core/state.js';

/** Mouse-down on the image area: a pan starts only while the picture is zoomed beyond 1. */
export function startPan(event) {
  if (state.zoom <= 1) return;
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
