// Showing and hiding the settings dialog.
import { state } from '../core/state.js';

export function toggleSettings() {
  state.showSettings = !state.showSettings;
}

export function closeSettings() {
  state.showSettings = false;
}
