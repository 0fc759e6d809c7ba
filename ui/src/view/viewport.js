// Where the displayed picture sits: fit to the image area or natural size, zoom steps, and the
// fit that follows each picture's load. The rules are plain functions of numbers; the operations
// apply them to the shared state and the image area's size.
import { state, imageWrapper } from '../core/state.js';
import { writePreference } from '../core/prefs.js';
import { updateHistogram } from '../info/histogram.js';
import { naturalSizeOf, screenPictureAt } from '../media/picture.js';

/** The toolbar lies over the image area's top; the picture is placed in the space below it. */
export const TOOLBAR_HEIGHT = 48;
const ZOOM_STEP = 1.25;
const MIN_ZOOM = 0.1;
const MAX_ZOOM = 10;
/** Delay between a picture's load and its fit. */
const FIT_DELAY_MS = 10;

export const clampZoom = (zoom) => Math.min(Math.max(zoom, MIN_ZOOM), MAX_ZOOM);

/** The scale that fills the area below the toolbar; unbounded, so small pictures are enlarged. */
export function fitScale(area, natural) {
  return Math.min(area.width / natural.width, (area.height - TOOLBAR_HEIGHT) / natural.height);
}

/** Natural size, shrunk to the area when the picture is larger; never enlarged. */
export const naturalOrShrunk = (area, natural) => Math.min(1, fitScale(area, natural));

export const zoomedIn = (zoom) => Math.min(zoom * ZOOM_STEP, MAX_ZOOM);
export const zoomedOut = (zoom) => Math.max(zoom / ZOOM_STEP, MIN_ZOOM);

/** The image area's client size and the picture's natural size, or null while either is missing. */
function fitInputs() {
  const wrapper = imageWrapper.value;
  const natural = state.naturalSize;
  if (!wrapper || !natural.width || !natural.height) return null;
  // An area not laid out yet (or smaller than the toolbar) gives no scale at all, never a negative one.
  if (wrapper.clientWidth <= 0 || wrapper.clientHeight <= TOOLBAR_HEIGHT) return null;
  return { area: { width: wrapper.clientWidth, height: wrapper.clientHeight }, natural };
}

/**
 * The box, in device pixels, that a screen picture is made for: the image area below the toolbar,
 * or the window while the image area is not laid out yet.
 */
export function pictureBox(wrapper = imageWrapper.value, ratio = globalThis.devicePixelRatio || 1) {
  const width = wrapper?.clientWidth > 0 ? wrapper.clientWidth : globalThis.innerWidth;
  const height = wrapper?.clientHeight > TOOLBAR_HEIGHT ? wrapper.clientHeight - TOOLBAR_HEIGHT : globalThis.innerHeight;
  return { width: Math.max(1, Math.round(width * ratio)), height: Math.max(1, Math.round(height * ratio)) };
}

/** The zoom the fit after a load gives the current picture now, or null while it cannot be had. */
export function fitZoom() {
  const inputs = fitInputs();
  if (!inputs) return null;
  return state.fitMode ? fitScale(inputs.area, inputs.natural) : naturalOrShrunk(inputs.area, inputs.natural);
}

function place(zoom) {
  state.zoom = zoom;
  state.panOffset = { x: 0, y: 0 };
}

/** Scales the picture to fill the image area. */
export function fitToWindow() {
  const inputs = fitInputs();
  if (inputs) place(fitScale(inputs.area, inputs.natural));
}

/** Scales the picture down to the image area when it is larger. */
export function fitIfLarger() {
  const inputs = fitInputs();
  if (inputs) place(naturalOrShrunk(inputs.area, inputs.natural));
}

/** Fit mode off: natural size, shrunk when larger than the image area. */
export function selectNaturalSize() {
  state.fitMode = false;
  writePreference('fitMode', false);
  const inputs = fitInputs();
  place(inputs ? naturalOrShrunk(inputs.area, inputs.natural) : 1);
}

/** Fit mode on, and fit. */
export function selectFitMode() {
  state.fitMode = true;
  writePreference('fitMode', true);
  fitToWindow();
}

export function zoomIn() {
  state.zoom = zoomedIn(state.zoom);
}

export function zoomOut() {
  state.zoom = zoomedOut(state.zoom);
}

/**
 * The image element's load event: record the size, start the histogram, fit shortly after. A
 * screen picture brings the whole picture's size with it; the file's own picture that replaces it
 * at a higher zoom keeps the place, zoom and histogram it had.
 */
export async function handleImageLoad(event) {
  const img = event.target;
  const url = state.imageUrl;
  const screen = screenPictureAt(url);
  if (screen?.full) return;
  let size;
  try {
    size = screen ? screen.natural : await naturalSizeOf(img, state.displayedPath);
  } catch (error) {
    console.error('Error measuring image:', error);
    return;
  }
  if (state.imageUrl !== url) return; // a newer picture has replaced it meanwhile
  state.naturalSize = size;
  updateHistogram(img);
  setTimeout(() => (state.fitMode ? fitToWindow() : fitIfLarger()), FIT_DELAY_MS);
}
