// Showing and hiding the information panel; the choice holds from one start to the next.
import { state } from '../core/state.js';
import { writePreference } from '../core/prefs.js';

export function toggleInfo() {
  state.showInfo = !state.showInfo;
  writePreference('showInfo', state.showInfo);
}
