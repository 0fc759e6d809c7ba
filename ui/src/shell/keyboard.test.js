import { describe, it, expect, vi, beforeEach } from 'vitest';

// Every operation the keys reach, recorded by name.
// An operation named in `failures` fails the way the map says ('throw' or 'reject').
const { calls, failures } = vi.hoisted(() => ({ calls: [], failures: new Map() }));
const recorder = vi.hoisted(() => (names) =>
  Object.fromEntries(names.map((name) => [name, () => {
    calls.push(name);
    if (failures.get(name) === 'throw') throw new Error(`${name} failed`);
    if (failures.get(name) === 'reject') return Promise.reject(new Error(`${name} failed`));
    return Promise.resolve();
  }])),
);
vi.mock('../browse/opening.js', () => recorder(['openImageDialog', 'openFolderDialog']));
vi.mock('../browse/tree.js', () => recorder(['toggleFileTree']));
vi.mock('../view/viewport.js', () => recorder(['zoomIn', 'zoomOut', 'selectFitMode', 'selectNaturalSize']));
vi.mock('../view/navigation.js', () => recorder(['goPrev', 'goNext']));
vi.mock('../view/fullscreen.js', () => recorder(['toggleFullscreen']));
vi.mock('../view/rotation.js', () => recorder(['rotateLeft', 'rotateRight']));
vi.mock('../view/slideshow.js', () => recorder(['startSlideshow', 'stopSlideshow', 'toggleSlideshowPause']));
vi.mock('../thumbs/bar.js', () => recorder(['toggleThumbnails']));
vi.mock('../thumbs/mosaic.js', () => recorder(['toggleMosaic']));
vi.mock('../info/panel.js', () => recorder(['toggleInfo']));

const { handleKeydown } = await import('./keyboard.js');
const { state, resetState } = await import('../core/state.js');

function press(key, { ctrl = false, meta = false, shift = false, alt = false, target, ...init } = {}) {
  const event = new KeyboardEvent('keydown', {
    key, ctrlKey: ctrl, metaKey: meta, shiftKey: shift, altKey: alt, bubbles: true, cancelable: true, ...init,
  });
  if (target) {
    target.dispatchEvent(event);
  } else {
    handleKeydown(event);
  }
  return event;
}

beforeEach(() => {
  calls.length = 0;
  failures.clear();
  resetState();
});

describe('the key table', () => {
  it.each([
    // key, modifiers, state, operation (null: none), default prevented
    ['ArrowLeft', {}, {}, 'goPrev', true],
    ['ArrowRight', {}, {}, 'goNext', true],
    ['ArrowUp', {}, {}, 'zoomIn', true],
    ['ArrowDown', {}, {}, 'zoomOut', true],
    ['ArrowLeft', { shift: true }, {}, 'goPrev', true],
    ['+', {}, {}, 'zoomIn', true],
    ['+', { shift: true }, {}, 'zoomIn', true],
    ['=', {}, {}, 'zoomIn', true],
    ['-', {}, {}, 'zoomOut', true],
    ['-', { ctrl: true }, {}, 'zoomOut', true],
    ['0', { ctrl: true }, {}, 'selectFitMode', true],
    ['0', { meta: true }, {}, 'selectFitMode', true],
    ['0', {}, {}, 'selectNaturalSize', true],
    ['0', { shift: true }, {}, 'selectNaturalSize', true],
    ['f', {}, {}, 'toggleFullscreen', true],
    ['F', { shift: true }, {}, 'toggleFullscreen', true],
    ['i', {}, {}, 'toggleInfo', true],
    ['o', { ctrl: true, shift: true }, {}, 'openFolderDialog', true],
    ['O', { ctrl: true, shift: true }, {}, 'openFolderDialog', true],
    ['O', { meta: true, shift: true }, {}, 'openFolderDialog', true],
    ['o', { ctrl: true }, {}, 'openImageDialog', true],
    ['o', { meta: true }, {}, 'openImageDialog', true],
    ['o', {}, {}, null, false],
    ['O', { shift: true }, {}, null, false],
    ['a', {}, {}, 'selectFitMode', true],
    ['A', { shift: true }, {}, 'selectFitMode', true],
    ['l', {}, {}, 'rotateLeft', true],
    ['r', {}, {}, 'rotateRight', true],
    ['r', { ctrl: true }, {}, 'rotateRight', true],
    ['R', {}, {}, 'rotateRight', true], // Caps Lock
    ['t', {}, {}, 'toggleFileTree', true],
    ['m', {}, {}, 'toggleThumbnails', true],
    ['g', {}, {}, 'toggleMosaic', true],
    ['g', { alt: true }, {}, 'toggleMosaic', true],
    ['s', {}, { slideshowRunning: true }, 'stopSlideshow', true],
    ['s', {}, { slideshowRunning: false }, 'startSlideshow', true],
    [' ', {}, { slideshowRunning: true }, 'toggleSlideshowPause', true],
    [' ', {}, { slideshowRunning: false }, null, false],
    ['Escape', {}, { slideshowRunning: true, mosaicActive: true, fullscreenActive: true }, 'stopSlideshow', false],
    ['Escape', {}, { slideshowRunning: true, fullscreenActive: true }, 'stopSlideshow', false],
    ['Escape', {}, { fullscreenActive: true }, 'toggleFullscreen', false],
    ['Escape', {}, {}, null, false],
    ['Enter', {}, {}, null, false],
    ['x', { ctrl: true }, {}, null, false],
    ['F5', {}, {}, null, false],
  ])('%s %o with %o → %s, prevented %s', (key, modifiers, flags, operation, prevented) => {
    Object.assign(state, flags);
    const event = press(key, modifiers);
    expect(calls).toEqual(operation ? [operation] : []);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it('Escape closes an open mosaic, even in fullscreen, and only the mosaic', () => {
    Object.assign(state, { mosaicActive: true, fullscreenActive: true });
    const event = press('Escape');
    expect(state.mosaicActive).toBe(false);
    expect(state.fullscreenActive).toBe(true);
    expect(calls).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });

  it('acts again on every repeat the system delivers', () => {
    press('ArrowRight');
    press('ArrowRight', { repeat: true });
    expect(calls).toEqual(['goNext', 'goNext']);
  });
});

describe('keys that belong to something else', () => {
  function focusable(html) {
    document.body.innerHTML = html;
    const element = document.body.firstElementChild;
    window.addEventListener('keydown', handleKeydown);
    return element;
  }

  it.each([
    ['a text field', '<input type="text">', 'r'],
    ['an input without a type', '<input>', 'ArrowLeft'],
    ['a number field', '<input type="number">', 'ArrowUp'],
    ['a search field', '<input type="search">', ' '],
    ['a text area', '<textarea></textarea>', 'f'],
    ['a select', '<select><option>a</option></select>', 'ArrowDown'],
    ['an editable element', '<div contenteditable="true"></div>', 'i'],
  ])('a key typed into %s does not act', (_, html, key) => {
    const target = focusable(html);
    try {
      const event = press(key, { target });
      expect(calls).toEqual([]);
      expect(event.defaultPrevented).toBe(false);
    } finally {
      window.removeEventListener('keydown', handleKeydown);
    }
  });

  it('a shortcut pressed on a focused check box still acts', () => {
    const target = focusable('<input type="checkbox">');
    try {
      press('ArrowRight', { target });
      expect(calls).toEqual(['goNext']);
    } finally {
      window.removeEventListener('keydown', handleKeydown);
    }
  });

  it.each([
    ['isComposing', { isComposing: true }],
    ['the composition key code', { keyCode: 229 }],
  ])('a key press during text composition (%s) does not act', (_, init) => {
    const event = press('i', init);
    expect(calls).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });

  it.each(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'])(
    '%s is left to the folder tree while it holds the focus',
    (key) => {
      state.treeFocused = true;
      const event = press(key);
      expect(calls).toEqual([]);
      expect(event.defaultPrevented).toBe(false);
    },
  );

  it('other keys still act while the folder tree holds the focus', () => {
    state.treeFocused = true;
    press('i');
    expect(calls).toEqual(['toggleInfo']);
  });
});

describe('failing operations', () => {
  it.each(['throw', 'reject'])('an operation that fails (%s) never reaches the dispatcher', async (how) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    failures.set('zoomIn', how);
    try {
      expect(() => press('ArrowUp')).not.toThrow();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(errors).toHaveBeenCalledWith(expect.any(String), expect.objectContaining({ message: 'zoomIn failed' }));
      press('ArrowDown');
      expect(calls).toEqual(['zoomIn', 'zoomOut']);
    } finally {
      errors.mockRestore();
    }
  });
});
