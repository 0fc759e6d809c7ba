// Lines relayed to the native side's debug log.
import { invoke } from './channel.js';

/** Appends `message` to the debug log; a failed relay never changes what the caller does. */
export async function relay(message) {
  try {
    await invoke('log_debug', { message });
  } catch {
    // Logging is best effort.
  }
}
