// The update section's two actions: checking for a newer version, and downloading and installing
// it, then restarting into it. The status texts are fixed French texts in both languages.
import { state } from '../core/state.js';
import { processService, updater } from '../native/services.js';

export const NO_UPDATE_TEXT = 'Aucune mise à jour disponible';
export const NOT_CONFIGURED_TEXT = 'Mises à jour non configurées';
export const CHECK_FAILED_TEXT = 'Impossible de vérifier les mises à jour';
export const DOWNLOAD_FAILED_TEXT = 'Erreur lors du téléchargement';

// The update service's failure code when no endpoint or key is configured.
const NOT_CONFIGURED = 'not-configured';

const isNotConfigured = (error) => error?.code === NOT_CONFIGURED;

/**
 * The download counters after one progress event, and the percent to show (null: unchanged).
 * "Started" with a length restarts the count; the percent is rounded, halves up, and not capped.
 */
export function progressAfter({ total, received }, { event, data } = {}) {
  switch (event) {
    case 'Started':
      return data?.contentLength ? { total: data.contentLength, received: 0, percent: 0 } : { total, received, percent: null };
    case 'Progress': {
      const now = received + (data?.chunkLength ?? 0);
      return { total, received: now, percent: total > 0 ? Math.round((now / total) * 100) : null };
    }
    case 'Finished':
      return { total, received, percent: 100 };
    default:
      return { total, received, percent: null };
  }
}

/** Asks for a newer version; answers it (or null). Overlapping checks each apply their answer. */
export async function checkForUpdates() {
  state.updateStatus = null;
  try {
    const update = await updater.check();
    if (update) {
      state.updateAvailable = true;
      state.availableVersion = update.version;
      return update;
    }
    state.updateStatus = NO_UPDATE_TEXT;
  } catch (error) {
    console.error('Error checking for updates:', error);
    state.updateStatus = isNotConfigured(error) ? NOT_CONFIGURED_TEXT : CHECK_FAILED_TEXT;
  }
  return null;
}

/** Downloads and installs the offered version with progress, then restarts into it. */
export async function installUpdate() {
  state.installingUpdate = true;
  state.updateProgress = 0;
  state.updateStatus = null;
  try {
    const update = await updater.check();
    if (!update) {
      state.installingUpdate = false;
      return;
    }
    let counters = { total: 0, received: 0 };
    await updater.downloadAndInstall((event) => {
      const { percent, ...next } = progressAfter(counters, event);
      counters = next;
      if (percent !== null) state.updateProgress = percent;
    });
    await processService.restart();
  } catch (error) {
    console.error('Error downloading update:', error);
    state.updateStatus = DOWNLOAD_FAILED_TEXT;
    state.installingUpdate = false;
  }
}
