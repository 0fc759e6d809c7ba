// Showing and hiding the information panel; the choice holds from one start to the next.
import { state } from '../core/state.js';
import { writeBool } from '../core/prefs.js';

export function toggleInfo() {
  state.showInfo = !state.showInfo;
  writeBool('varlo-showInfo', state.showInfo);
}
