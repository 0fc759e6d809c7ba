import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PAGE_START, startPage } from './pageStart.js';

const ENTRY = '/assets/index-abc.js';
const ENTRY_ADDRESS = new URL(ENTRY, document.baseURI).href;
const names = PAGE_START;

/** The copy as the native side carries it: a JSON string, every "<" escaped, in a data-only script. */
const carrier = (text) => `<script type="application/json" id="${PAGE_START.copy}">${text}</script>`;
const carried = (copy) => carrier(JSON.stringify(copy).replaceAll('<', '\\u003c'));

/** The start page's body as the native side gives it: the app element and the carried copy. */
function startPageWith(copy, { raw = false } = {}) {
  const script = `<script type="text/plain" ${PAGE_START.scriptAttribute} src="${ENTRY}"></script>`;
  const held = copy === null ? '' : raw ? carrier(copy) : carried(copy);
  document.body.innerHTML = `<div id="app"></div>${held}${script}`;
}

/** A copy of the first screen as the page writes it. */
const copyOf = (inner, { entry = ENTRY_ADDRESS, version = '1.10.0', language = navigator.language } = {}) =>
  `<div data-entry="${entry}" data-version="${version}" data-language="${language}"><div class="viewer-container"><div class="main-content">${inner}</div></div></div>`;

const SCREEN = '<button class="toggle-file-tree-btn" title="File tree (T)"><svg viewBox="0 0 24 24"><rect x="3" y="3"></rect></svg></button>'
  + '<div class="empty-state"><img class="empty-logo" src="/logo.png" alt="Varlo Viewer"><h2>Varlo Viewer</h2><p>v1.10.0</p></div>';

let frames;
let postMessage;

beforeEach(() => {
  frames = [];
  postMessage = vi.fn();
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
  window.webkit = { messageHandlers: { varloFirstScreen: { postMessage } } };
  window.__VARLO_CONFIG__ = { version: '1.10.0' };
});

afterEach(() => {
  vi.restoreAllMocks();
  delete window.webkit;
  delete window.__VARLO_CONFIG__;
  document.body.innerHTML = '';
  document.documentElement.removeAttribute(PAGE_START.entryAttribute);
  document.documentElement.removeAttribute(PAGE_START.shownAttribute);
});

const nextFrame = () => frames.shift()();
const layer = () => document.getElementById(PAGE_START.layer);

describe('the start-up script', () => {
  it('shows a fitting copy at once, reports it two frames later, and only then loads the page', async () => {
    startPageWith(copyOf(SCREEN));
    const load = vi.fn(() => Promise.resolve());
    expect(startPage(names, { load })).toBe(true);
    expect(layer().querySelector('.empty-state img').getAttribute('src')).toBe('/logo.png');
    expect(layer().inert).toBe(true);
    expect(layer().getAttribute('aria-hidden')).toBe('true');
    expect(document.documentElement.hasAttribute(PAGE_START.shownAttribute)).toBe(true);
    expect(document.documentElement.getAttribute(PAGE_START.entryAttribute)).toBe(ENTRY_ADDRESS);
    nextFrame();
    expect(load).not.toHaveBeenCalled();
    expect(postMessage).not.toHaveBeenCalled();
    nextFrame();
    expect(postMessage.mock.calls).toEqual([['page']]);
    expect(load.mock.calls).toEqual([[ENTRY_ADDRESS]]);
  });

  it.each([
    ['no copy', null],
    ['a copy made by another build of the page', copyOf(SCREEN, { entry: 'varlo://localhost/assets/index-old.js' })],
    ['a copy in another language', copyOf(SCREEN, { language: 'xx-XX' })],
    ['a copy of another version of the program', copyOf(SCREEN, { version: '1.9.0' })],
    ['a script', copyOf(`${SCREEN}<script>window.ran = true</script>`)],
    ['an event handler', copyOf('<img src="/logo.png" onerror="window.ran = true">')],
    ['an event handler in capitals', copyOf('<svg><rect ONLOAD="window.ran = true"></rect></svg>')],
    ['a script address', copyOf('<a href="javascript:window.ran = true">x</a>')],
    ['another origin', copyOf('<img src="https://elsewhere.example/x.png">')],
    ['another origin without a scheme', copyOf('<img src="//elsewhere.example/x.png">')],
    ['a data address', copyOf('<img src="data:image/png;base64,AAAA">')],
    ['a frame', copyOf('<iframe src="/index.html"></iframe>')],
    ['an animation setting attributes', copyOf('<svg><set attributeName="fill" to="red"></set></svg>')],
    ['a style sheet', copyOf('<style>body { display: none }</style>')],
  ])('with %s, loads the page at once and shows nothing of the copy', (what, copy) => {
    startPageWith(copy);
    const load = vi.fn(() => Promise.resolve());
    expect(startPage(names, { load })).toBe(false);
    expect(load.mock.calls).toEqual([[ENTRY_ADDRESS]]);
    expect(layer()).toBeNull();
    expect(document.documentElement.hasAttribute(PAGE_START.shownAttribute)).toBe(false);
    expect(frames).toEqual([]);
    expect(postMessage).not.toHaveBeenCalled();
    expect(window.ran).toBeUndefined();
  });

  it.each([
    '<template>', '<textarea>', '<!--', '<style>', '<script>', '<plaintext>', '<div title="', '<d)ea</t',
    '</template>', '</script><script>window.ran = true</script>',
  ])('whatever the copy holds (%s), loads the page exactly once and runs nothing of it', (hostile) => {
    startPageWith(copyOf(`${SCREEN}${hostile}`));
    const load = vi.fn(() => Promise.resolve());
    const shown = startPage(names, { load });
    if (shown) {
      nextFrame();
      nextFrame();
    }
    expect(load.mock.calls).toEqual([[ENTRY_ADDRESS]]);
    expect(document.getElementById('app')).not.toBeNull();
    expect(document.querySelector(`script[${PAGE_START.scriptAttribute}]`)).not.toBeNull();
    expect(window.ran).toBeUndefined();
  });

  it.each([
    ['text that is no JSON', '"cut short'],
    ['JSON that is no text', '{"copy": 1}'],
    ['nothing', ''],
  ])('with %s where the copy goes, loads the page at once', (what, text) => {
    startPageWith(text, { raw: true });
    const load = vi.fn(() => Promise.resolve());
    expect(startPage(names, { load })).toBe(false);
    expect(load.mock.calls).toEqual([[ENTRY_ADDRESS]]);
    expect(layer()).toBeNull();
  });

  it('takes the copy away when the page cannot be loaded', async () => {
    startPageWith(copyOf(SCREEN));
    startPage(names, { load: () => Promise.reject(new Error('no such document')) });
    nextFrame();
    nextFrame();
    await new Promise((resolve) => setTimeout(resolve));
    expect(layer()).toBeNull();
  });

  it('runs as the source text that the build writes into the start page, with nothing but its arguments', () => {
    startPageWith(copyOf(SCREEN));
    const inline = new Function(`return (${startPage.toString()})`)();
    const load = vi.fn(() => Promise.resolve());
    expect(inline(names, { load })).toBe(true);
    nextFrame();
    nextFrame();
    expect(load.mock.calls).toEqual([[ENTRY_ADDRESS]]);
  });
});
