// Console lines and debug-log relays of the page.
import { invoke } from '../native/channel.js';

/** Prefix of the page's console lines; the native side gives relayed lines the same one. */
export const LOG_PREFIX = '[Varlo UI] ';

/** Appends `message` to the debug log; a failed relay never changes what the caller does. */
export async function relay(message) {
  try {
    await invoke('log_debug', { message });
  } catch {
    // Logging is best effort.
  }
}
