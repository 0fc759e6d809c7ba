// Showing and hiding the information panel; the choice holds from one start to the next.
import { state } from '../shell/state.js';
import { writeBool } from '../shell/prefs.js';

export function toggleInfo() {
  state.showInfo = !state.showInfo;
  writeBool('varlo-showInfo', state.showInfo);
}
