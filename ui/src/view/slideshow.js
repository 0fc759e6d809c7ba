// The slideshow: one armed timer at a time; the next slide is timed from when the current slide's
// picture is shown, so a slow picture is never overtaken by a chain of loads.
import { writePreference } from '../core/prefs.js';
import { plain, state } from '../core/state.js';
import { newestWins } from '../core/newest.js';
import { goNext, goTo } from './navigation.js';

const MIN_SLIDESHOW_DELAY = 1000;
const MAX_SLIDESHOW_DELAY = 10000;
const SLIDESHOW_DELAY_STEP = 1000;

// A new ticket at every start, pause, resume and stop: a slide in flight from an older cycle arms nothing.
const cycles = newestWins();

function cancelTimer() {
  if (plain.slideshowTimer !== null) clearTimeout(plain.slideshowTimer);
  plain.slideshowTimer = null;
}

function advanceSlide() {
  return state.currentIndex < state.images.length - 1 ? goNext() : goTo(0);
}

function scheduleNextSlide() {
  cancelTimer();
  if (!state.slideshowRunning || state.slideshowPaused) return;
  const mine = cycles.take();
  plain.slideshowTimer = setTimeout(async () => {
    plain.slideshowTimer = null;
    if (!cycles.isNewest(mine) || !state.slideshowRunning || state.slideshowPaused) return;
    await advanceSlide();
    if (cycles.isNewest(mine)) scheduleNextSlide();
  }, state.slideshowDelay);
}

export function startSlideshow() {
  if (state.images.length < 2) return;
  state.slideshowRunning = true;
  state.slideshowPaused = false;
  scheduleNextSlide();
}

export function stopSlideshow() {
  cycles.take();
  state.slideshowRunning = false;
  state.slideshowPaused = false;
  cancelTimer();
}

export function toggleSlideshow() {
  if (state.slideshowRunning) stopSlideshow();
  else startSlideshow();
}

/** Pausing cancels the armed timer; resuming waits a whole delay. */
export function toggleSlideshowPause() {
  state.slideshowPaused = !state.slideshowPaused;
  cycles.take();
  if (state.slideshowPaused) cancelTimer();
  else scheduleNextSlide();
}

/** The armed timer keeps its delay; the next one takes the new value. */
export function setSlideshowDelay(ms) {
  state.slideshowDelay = ms;
  writePreference('slideshowDelay', ms);
}

export const shorterDelay = (ms) => Math.max(MIN_SLIDESHOW_DELAY, ms - SLIDESHOW_DELAY_STEP);
export const longerDelay = (ms) => Math.min(MAX_SLIDESHOW_DELAY, ms + SLIDESHOW_DELAY_STEP);
/** The delay in whole seconds, halves up: 2500 reads "3s". */
export const delayText = (ms) => `${Math.round(ms / 1000)}s`;
/** The zoom level as a whole percentage, halves up: 0.125 reads "13%". */
export const zoomText = (zoom) => `${Math.round(zoom * 100)}%`;
