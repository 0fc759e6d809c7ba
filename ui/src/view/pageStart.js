// The page's start-up script, run inline by the start page before the page's own script has even
// been fetched. The start page may carry a copy of the first screen as the page last drew it (a
// JSON string in a data-only script element, put there by the native side from the cache folder,
// so that no copy can change the start page's own markup): when it was made by this same page of
// this same version in this same language, the script shows it at once, reports the first frame,
// and only then loads the page's script, which takes over and removes the copy. Otherwise, and
// whatever goes wrong with the copy, it loads the page's script straight away.
//
// `startPage` runs as its own source text in the start page (the build writes it there with the
// names below): it may use nothing but its arguments and the browser.

/** The ids and attributes that the start-up script, the page and the native side share. */
export const PAGE_START = {
  // On the inert script element naming the page's script (its type runs nothing): where the
  // build, the embedding tool and the start-up script find it.
  scriptAttribute: 'data-page-script',
  copy: 'first-screen-copy', // the data-only script element carrying the copy (native side)
  layer: 'first-screen', // the copy, shown over the page until the page has drawn its own screen
  entryAttribute: 'data-page-entry', // on <html>: the page's script, as a full address
  shownAttribute: 'data-first-screen-copy', // on <html> once the copy was the first frame
};

/**
 * Shows the copy of the first screen when it fits, then loads the page's script. Answers whether
 * the copy was shown.
 */
export function startPage(names, { doc = document, win = window, load = (url) => import(url) } = {}) {
  const entry = new URL(doc.querySelector(`script[${names.scriptAttribute}]`).getAttribute('src'), doc.baseURI).href;
  doc.documentElement.setAttribute(names.entryAttribute, entry);
  // Only the page's own markup is shown: nothing that runs script, loads a document, or leaves the
  // page's origin (the copy comes from a file that anything of the user's could have written).
  const refusedElements = new Set(['script', 'iframe', 'frame', 'object', 'embed', 'link', 'meta', 'base', 'style',
    'form', 'template', 'foreignobject', 'animate', 'animatemotion', 'animatetransform', 'set']);
  const addressAttributes = new Set(['src', 'srcset', 'href', 'xlink:href', 'action', 'formaction', 'poster', 'data']);
  const harmless = (element) => !refusedElements.has(element.localName.toLowerCase())
    && [...element.attributes].every(({ name, value }) => !name.toLowerCase().startsWith('on')
      && (!addressAttributes.has(name.toLowerCase()) || /^\/(?!\/)/.test(value.trim())));
  // The carried copy's markup, read into an inert template: its own document, which neither runs
  // nor loads anything; null when there is none or it is no text.
  const carried = () => {
    const text = JSON.parse(doc.getElementById(names.copy)?.textContent || 'null');
    if (typeof text !== 'string') return null;
    const holder = doc.createElement('template');
    holder.innerHTML = text;
    return holder.content.firstElementChild;
  };
  let copy;
  try {
    copy = carried();
  } catch {
    copy = null; // not JSON: no copy
  }
  const fits = !!copy && copy.getAttribute('data-entry') === entry
    && copy.getAttribute('data-language') === win.navigator.language
    && copy.getAttribute('data-version') === win.__VARLO_CONFIG__?.version
    && harmless(copy) && [...copy.querySelectorAll('*')].every(harmless);
  if (!fits) {
    load(entry);
    return false;
  }
  const layer = doc.importNode(copy, true);
  layer.id = names.layer;
  layer.inert = true;
  layer.setAttribute('aria-hidden', 'true');
  doc.body.append(layer);
  doc.documentElement.setAttribute(names.shownAttribute, '');
  // Two animation frames later the copy is on screen: then the page's script may hold the thread.
  win.requestAnimationFrame(() => win.requestAnimationFrame(() => {
    win.webkit?.messageHandlers?.varloFirstScreen?.postMessage('page');
    Promise.resolve(load(entry)).catch(() => layer.remove());
  }));
  return true;
}
