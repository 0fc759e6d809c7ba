// The wheel over the main area: horizontal swipes go to the previous or next image, vertical
// scrolling zooms about the cursor.
//
// A swipe is a run of wheel events less than 150 ms apart. Its horizontal deltas add up until they
// pass 150 either way, which changes the image once; the swipe then waits until it is re-armed by
// a gentle event (|deltaX| under 10) or by a pause.
import { state, plain, imageWrapper } from '../core/state.js';
import { goNext, goPrev } from './navigation.js';
import { TOOLBAR_HEIGHT, clampZoom } from './viewport.js';

const SWIPE_PAUSE_MS = 150;
const SWIPE_MIN_DELTA = 5;
const SWIPE_REARM_DELTA = 10;
const SWIPE_DISTANCE = 150;
const ZOOM_MIN_DELTA = 2;
const ZOOM_PER_DELTA = 0.002;

/**
 * One wheel event against the swipe state { swipeAccumulator, lastWheelTime, swipeFired }.
 * Returns the next swipe state and the action: 'next', 'prev', 'zoom' or null.
 */
export function wheelStep(swipe, { deltaX, deltaY }, now) {
  let { swipeAccumulator, swipeFired } = swipe;
  if (now - swipe.lastWheelTime > SWIPE_PAUSE_MS) {
    swipeAccumulator = 0;
    swipeFired = false;
  }
  const next = (action) => ({ swipe: { swipeAccumulator, lastWheelTime: now, swipeFired }, action });
  const absX = Math.abs(deltaX);
  if (absX > SWIPE_MIN_DELTA && absX > 2 * Math.abs(deltaY)) {
    if (swipeFired && absX < SWIPE_REARM_DELTA) {
      swipeFired = false;
      swipeAccumulator = 0;
    }
    if (swipeFired) return next(null);
    swipeAccumulator += deltaX;
    if (swipeAccumulator > SWIPE_DISTANCE) {
      swipeFired = true;
      return next('next');
    }
    if (swipeAccumulator < -SWIPE_DISTANCE) {
      swipeFired = true;
      return next('prev');
    }
    return next(null);
  }
  return next(Math.abs(deltaY) > ZOOM_MIN_DELTA ? 'zoom' : null);
}

/**
 * Zoom by one wheel event about a point: `cursor` is the point's offset from where the picture's
 * centre sits at pan (0, 0). The picture point under it stays under it.
 */
export function zoomAbout({ zoom, panOffset }, deltaY, cursor) {
  const newZoom = clampZoom(zoom * (1 - deltaY * ZOOM_PER_DELTA));
  const ratio = newZoom / zoom;
  return {
    zoom: newZoom,
    panOffset: {
      x: cursor.x - (cursor.x - panOffset.x) * ratio,
      y: cursor.y - (cursor.y - panOffset.y) * ratio,
    },
  };
}

/**
 * The cursor's offset from the picture's resting centre: the middle of the image area's box
 * horizontally, and the middle of the space below its top padding vertically.
 */
export function offsetFromPictureCentre(box, clientX, clientY) {
  return {
    x: clientX - box.left - box.width / 2,
    y: clientY - box.top - TOOLBAR_HEIGHT - (box.height - TOOLBAR_HEIGHT) / 2,
  };
}

/** A wheel handler reading the time from `now` (tests pass their own clock). */
export function wheelHandler(now = () => performance.now()) {
  return function onWheel(event) {
    event.preventDefault();
    const { swipe, action } = wheelStep(plain, event, now());
    Object.assign(plain, swipe);
    if (action === 'next') goNext();
    else if (action === 'prev') goPrev();
    else if (action === 'zoom') {
      const wrapper = imageWrapper.value;
      if (!wrapper) return; // the mosaic is open
      const cursor = offsetFromPictureCentre(wrapper.getBoundingClientRect(), event.clientX, event.clientY);
      const zoomed = zoomAbout(state, event.deltaY, cursor);
      state.panOffset = zoomed.panOffset;
      state.zoom = zoomed.zoom;
    }
  };
}

/** The main area's wheel listener. */
export const handleWheel = wheelHandler();
