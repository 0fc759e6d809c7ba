import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { resetState, state } from '../core/state.js';
import { locale, setLocale } from '../core/i18n.js';
import { PAGE_START } from '../view/pageStart.js';
import { FIRST_SCREEN_FILE, dropFirstScreenCopy, keepFirstScreenCopy, showsFirstScreen } from './firstScreenCopy.js';

const ENTRY = 'varlo://localhost/assets/index-abc.js';
const CACHE = '/home/anna/.cache';
const SCREEN = '<div class="viewer-container"><div class="empty-state"><h2>Varlo Viewer</h2><p>v1.10.0</p></div></div>';

let shell;
let stop = () => {};
const flush = () => new Promise((resolve) => setTimeout(resolve));
const written = () => shell.callsOf('plugin:fs|write_file').map(({ args, body }) => [args.path, new TextDecoder().decode(body)]);

/**
 * The page as the start-up script leaves it: its entry noted, the app drawn, maybe the carried copy
 * (a JSON string, as the native side carries it) and whether it was shown.
 */
function pageWith({ entry = ENTRY, carried = null, shown = false } = {}) {
  if (entry) document.documentElement.setAttribute(PAGE_START.entryAttribute, entry);
  if (shown) document.documentElement.setAttribute(PAGE_START.shownAttribute, '');
  const held = carried === null ? ''
    : `<script type="application/json" id="${PAGE_START.copy}">${JSON.stringify(carried).replaceAll('<', '\\u003c')}</script>`;
  document.body.innerHTML = `<div id="app">${SCREEN}</div>${held}`;
}

const copy = `<div data-entry="${ENTRY}" data-version="1.10.0" data-language="${navigator.language}">${SCREEN}</div>`;

beforeEach(() => {
  resetState();
  state.appVersion = '1.10.0';
  shell = installFakeShell({ answers: { 'plugin:path|resolve_directory': ({ directory }) => (directory === 'cache' ? CACHE : null) } });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  stop();
  stop = () => {};
  removeFakeShell();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
  document.documentElement.removeAttribute(PAGE_START.entryAttribute);
  document.documentElement.removeAttribute(PAGE_START.shownAttribute);
  localStorage.clear();
});

describe('the copy of the first screen', () => {
  it.each([
    ['the empty screen alone, its version read', {}, true],
    ['a folder open', { images: [{ name: 'a.jpg' }] }, false],
    ['the sidebar shown', { showFileTree: true }, false],
    ['the settings shown', { showSettings: true }, false],
    ['the help shown', { showSetDefaultHelp: true }, false],
    ['the version not read yet', { appVersion: '' }, false],
  ])('is of %s: %s', (what, changes, shown) => {
    expect(showsFirstScreen({ ...state, ...changes })).toBe(shown);
  });

  it('is written to the cache folder for this page and language, and the carried copy taken away', async () => {
    pageWith({ carried: '<div>an older copy</div>' });
    stop = keepFirstScreenCopy();
    expect(document.getElementById(PAGE_START.copy)).toBeNull();
    await flush();
    expect(written()).toEqual([[CACHE + FIRST_SCREEN_FILE, copy]]);
  });

  it.each([
    ['this same copy was the first frame', { carried: copy, shown: true }, {}],
    ['the page was not started by the start-up script', { entry: null }, {}],
    ['a folder is open already', {}, { images: [{ name: 'a.jpg' }] }],
  ])('is not written when %s', async (what, page, changes) => {
    pageWith(page);
    Object.assign(state, changes);
    stop = keepFirstScreenCopy();
    await flush();
    expect(written()).toEqual([]);
  });

  it('carried but not shown (another page\'s, or one that does not render) is written anew, even when the same', async () => {
    pageWith({ carried: copy });
    stop = keepFirstScreenCopy();
    await flush();
    expect(written()).toEqual([[CACHE + FIRST_SCREEN_FILE, copy]]);
  });

  it.each([
    ['not shown', { carried: '<template><div title="' }, [[CACHE + FIRST_SCREEN_FILE, '']]],
    ['shown', { carried: copy, shown: true }, []],
  ])('carried and %s, with no first screen to copy, is emptied only when it was not shown', async (what, page, expected) => {
    pageWith(page);
    state.images = [{ name: 'a.jpg' }];
    stop = keepFirstScreenCopy();
    await flush();
    expect(written()).toEqual(expected);
  });

  it('is made at once: a folder opened meanwhile changes nothing of it', async () => {
    pageWith();
    stop = keepFirstScreenCopy();
    document.getElementById('app').innerHTML = '<div class="toolbar"></div>';
    await flush();
    expect(written()).toEqual([[CACHE + FIRST_SCREEN_FILE, copy]]);
  });

  it('is emptied when the language changes, and no more once it is no longer kept', async () => {
    pageWith({ carried: copy, shown: true });
    stop = keepFirstScreenCopy();
    setLocale(locale.value === 'fr' ? 'en' : 'fr');
    await flush();
    expect(written()).toEqual([[CACHE + FIRST_SCREEN_FILE, '']]);
    stop();
    setLocale(locale.value === 'fr' ? 'en' : 'fr');
    await flush();
    expect(written()).toHaveLength(1);
  });

  it('that cannot be written is reported, and nothing is thrown', async () => {
    shell.failing['plugin:fs|write_file'] = 'No space left on device';
    pageWith();
    stop = keepFirstScreenCopy();
    await flush();
    expect(console.error).toHaveBeenCalledWith('Error writing the copy of the first screen:', expect.any(Error));
  });

  it('shown at this start goes once the page has drawn its own screen beneath it', async () => {
    pageWith();
    document.body.insertAdjacentHTML('beforeend', `<div id="${PAGE_START.layer}">${SCREEN}</div>`);
    const dropped = dropFirstScreenCopy();
    expect(document.getElementById(PAGE_START.layer)).not.toBeNull();
    await dropped;
    expect(document.getElementById(PAGE_START.layer)).toBeNull();
    await expect(dropFirstScreenCopy()).resolves.toBeUndefined();
  });
});
