// A pane resized by dragging its handle: the press starts the drag, each move while `flag` is set
// in the state resizes, and the release ends it.
import { state } from './state.js';

/** The press, move and release handlers of a drag that sets `state[flag]` while it lasts. */
export function resizeDrag(flag, resize) {
  const move = (event) => {
    if (state[flag]) resize(event);
  };
  const end = () => {
    state[flag] = false;
    document.removeEventListener('mousemove', move);
    document.removeEventListener('mouseup', end);
  };
  const start = (event) => {
    event.preventDefault();
    state[flag] = true;
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', end);
  };
  return { start, move, end };
}
