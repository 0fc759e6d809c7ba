// The page's first screen, as the native side needs to know it: the program draws the picture
// named at launch itself until the page shows its own, placed and painted, and then gives way; it
// keeps the keys pressed meanwhile until the page takes them. The page tells it when its first
// frame is on screen ("page"), when the launch picture is ("picture"), when it will show none
// ("no-picture") and when it takes the keys ("keys"). The thumbnail run waits for the first
// picture.
import { state, imageWrapper } from '../core/state.js';
import { fitScale, naturalOrShrunk } from './viewport.js';
import { PAGE_START } from './pageStart.js';

/**
 * How long the page still looks for its first picture once the launch file's load has shown it,
 * before it reports that it shows none: only a picture that never settles (a zoom came first)
 * waits that long. No time counts before the load's end, which a slow machine may take long to reach.
 */
export const FIRST_PICTURE_SETTLE_MS = 10000;

const report = (what) => window.webkit?.messageHandlers?.varloFirstScreen?.postMessage(what);
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
// A frame drawn after the change: two animation frames later it is on screen.
const afterPaint = async () => {
  await nextFrame();
  await nextFrame();
};

let firstPictureDone = Promise.resolve();

/** Resolves once the launch picture is shown, or will not be; at once when none was asked for. */
export const whenFirstPictureShown = () => firstPictureDone;

/** The zoom the picture settles at: the fit that follows its load, by the fit mode. */
function settledZoom(wrapper, natural) {
  const area = { width: wrapper.clientWidth, height: wrapper.clientHeight };
  return state.fitMode ? fitScale(area, natural) : naturalOrShrunk(area, natural);
}

/**
 * True when the picture of `path` is shown where it stays: loaded, fitted and not moving (the
 * size change of the fit is animated).
 */
export function pictureSettled(path, picture = document.querySelector('.main-image'), wrapper = imageWrapper.value) {
  if (!picture || !wrapper || state.displayedPath !== path || !picture.complete || picture.naturalWidth === 0) return false;
  const natural = state.naturalSize;
  if (!natural.width || !natural.height) return false;
  if (Math.abs(state.zoom - settledZoom(wrapper, natural)) > 1e-9) return false;
  return (picture.getAnimations?.() ?? []).length === 0;
}

let pageShown = null;

/**
 * Resolves once the page's own first frame is on screen, and reports it then, unless the copy of
 * the first screen was the first frame (the start-up script reported that one); every call waits
 * for that one frame.
 */
export function reportPageShown() {
  pageShown ??= afterPaint().then(() => {
    if (!document.documentElement.hasAttribute(PAGE_START.shownAttribute)) report('page');
  });
  return pageShown;
}

/** Reports "no-picture": the launch picture will not be shown by the page. */
export function reportNoPicture() {
  report('no-picture');
}

/** Reports "keys": the page has its images and its keyboard; the keys pressed before come now. */
export function reportKeysTaken() {
  report('keys');
}

let launchLoadEnded = null; // the time the launch file's load ended, once it has

/** The launch file's load has ended, with its picture or without. */
export function endLaunchLoad() {
  launchLoadEnded ??= performance.now();
}

/**
 * Watches for the picture of `path` (the launch file) and reports it once it is on screen: settled,
 * decoded (the image element decodes apart from its load) and painted. Once the file's load has
 * ended (endLaunchLoad) without showing it, reports that there is none.
 */
export function watchFirstPicture(path, settleMs = FIRST_PICTURE_SETTLE_MS) {
  launchLoadEnded = null;
  firstPictureDone = new Promise((resolve) => {
    const look = async () => {
      if (pictureSettled(path)) {
        await document.querySelector('.main-image')?.decode().catch(() => {});
        await afterPaint();
        report('picture');
        resolve();
      } else if (launchLoadEnded !== null && (state.displayedPath !== path || performance.now() > launchLoadEnded + settleMs)) {
        reportNoPicture();
        resolve();
      } else {
        requestAnimationFrame(look);
      }
    };
    requestAnimationFrame(look);
  });
  return firstPictureDone;
}
