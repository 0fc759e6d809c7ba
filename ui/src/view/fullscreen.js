// Fullscreen through the window itself (not the page's fullscreen API). The flag follows the
// window's real state: the window manager's own changes and failed calls included.
import { appWindow } from '../native/services.js';
import { state } from '../core/state.js';

let watching = null;

/** Keeps `fullscreenActive` in step with the window; called once, more calls do nothing. */
export function watchFullscreen() {
  watching ??= appWindow
    .onFullscreenChanged((fullscreen) => {
      state.fullscreenActive = fullscreen;
    })
    .catch((error) => {
      watching = null;
      console.error('Error watching fullscreen:', error);
    });
  return watching;
}

export async function toggleFullscreen() {
  const wanted = !state.fullscreenActive;
  state.fullscreenActive = wanted;
  try {
    await appWindow.setFullscreen(wanted);
  } catch (error) {
    console.error('Error toggling fullscreen:', error);
    state.fullscreenActive = await appWindow.isFullscreen().catch(() => !wanted);
  }
}
