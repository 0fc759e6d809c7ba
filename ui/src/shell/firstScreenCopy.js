// The copy of the first screen that the start-up script shows at the next start (view/pageStart.js):
// the page's own empty screen, written to the cache folder once the page has drawn it; and the copy
// shown at this start, removed once the page's own screen is complete beneath it.
import { nextTick, watch } from 'vue';
import { locale } from '../core/i18n.js';
import { state } from '../core/state.js';
import { fs, path as standardFolders } from '../native/services.js';
import { PAGE_START } from '../view/pageStart.js';

export const FIRST_SCREEN_FILE = '/com.varlo.viewer/first-screen.html';

/**
 * True while the page shows what every start without a file draws first: the empty screen alone,
 * with its version, no sidebar and no dialog over it.
 */
export const showsFirstScreen = (s = state) =>
  s.images.length === 0 && !s.showFileTree && !s.showSettings && !s.showSetDefaultHelp && s.appVersion !== '';

/**
 * The copy of what `root` shows, made for the page's script `entry` of the program's version
 * `version` in the browser language `language`.
 */
export function firstScreenCopy(root, { entry, version, language }) {
  const holder = root.ownerDocument.createElement('div');
  holder.setAttribute('data-entry', entry);
  holder.setAttribute('data-version', version);
  holder.setAttribute('data-language', language);
  holder.innerHTML = root.innerHTML;
  return holder.outerHTML;
}

/** The text of the copy that the start page carried (a JSON string), or null. */
function carriedText(carrier) {
  try {
    const text = JSON.parse(carrier.textContent);
    return typeof text === 'string' ? text : null;
  } catch {
    return null;
  }
}

/**
 * Writes the copy of the first screen, once the page's own first frame is on screen, when it shows
 * the first screen and the start page did not carry that same copy as its first frame; empties a
 * carried copy that was not shown (another page's, or one that does not render) when there is no
 * first screen to copy; and empties it when the language changes. Answers the function that stops
 * watching the language.
 */
export function keepFirstScreenCopy(doc = document) {
  const entry = doc.documentElement.getAttribute(PAGE_START.entryAttribute);
  if (!entry) return () => {}; // not started by the start-up script (the development server)
  const carried = doc.getElementById(PAGE_START.copy);
  const shown = doc.documentElement.hasAttribute(PAGE_START.shownAttribute);
  let written = carried && shown ? carriedText(carried) : null;
  carried?.remove();
  // Made now: the screen changes as soon as a folder opens.
  const screen = showsFirstScreen()
    ? firstScreenCopy(doc.getElementById('app'), { entry, version: state.appVersion, language: doc.defaultView.navigator.language })
    : null;
  const copy = screen ?? (carried && !shown ? '' : null);
  const write = async (text) => {
    if (text === null || text === written) return;
    try {
      await fs.writeFile((await standardFolders.cacheDir()) + FIRST_SCREEN_FILE, new TextEncoder().encode(text));
      written = text;
    } catch (error) {
      console.error('Error writing the copy of the first screen:', error);
    }
  };
  // Another language: the copy in the last one is no longer the next first screen.
  const stop = watch(locale, () => write(''));
  write(copy);
  return stop;
}

/** Removes the copy shown at this start, once the page's own screen beneath it is complete. */
export async function dropFirstScreenCopy(doc = document) {
  const layer = doc.getElementById(PAGE_START.layer);
  if (!layer) return;
  await nextTick();
  layer.remove();
}
