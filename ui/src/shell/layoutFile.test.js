import { afterEach, describe, expect, it, vi } from 'vitest';
import { layoutText, toolbarGeometry } from './layoutFile.js';

const STATE = { showFileTree: true, fileTreeWidth: 320, showThumbnails: false, thumbnailsHeight: 140, fitMode: true, showInfo: false };
const WINDOW = { innerWidth: 1280, innerHeight: 782, devicePixelRatio: 2 };

describe('layout file', () => {
  it('holds the layout of the next start: the sidebar hidden, the stored sizes, the fit mode, the window size and its pixel ratio', () => {
    expect(JSON.parse(layoutText(STATE, WINDOW))).toEqual({
      toolbarHeight: 48,
      sidebarVisible: false,
      sidebarWidth: 320,
      thumbnailsVisible: false,
      thumbnailsHeight: 140,
      fitMode: true,
      windowWidth: 1280,
      windowHeight: 782,
      pixelRatio: 2,
      infoVisible: false,
    });
  });

  it('holds the information panel and the toolbar once measured', () => {
    const toolbar = { items: [[36, 36]], gap: 4, paddingX: 32, paddingY: 12, minHeight: 48 };
    const layout = JSON.parse(layoutText({ ...STATE, showInfo: true }, WINDOW, toolbar));
    expect(layout.infoVisible).toBe(true);
    expect(layout.toolbar).toEqual(toolbar);
  });
});

describe('toolbar geometry', () => {
  afterEach(() => vi.restoreAllMocks());

  /** An element of the fake toolbar: its classes, its box, its computed style. */
  const element = (classes, box, style = {}, children = []) => ({
    classList: { contains: (name) => classes.includes(name) },
    getBoundingClientRect: () => box,
    style: { display: 'block', marginLeft: '0px', marginRight: '0px', marginTop: '0px', marginBottom: '0px', ...style },
    children,
    textContent: '',
  });

  it('lists the row items in order, the grouped ones one by one, with their margins, the right group without its automatic one', () => {
    const counter = { ...element(['image-counter'], { width: 30.5, height: 17 }, { marginLeft: '8px' }), textContent: '3 / 12' };
    const left = element(['toolbar-left'], { width: 0, height: 0 }, { display: 'contents' }, [
      element(['toolbar-btn'], { width: 36, height: 36 }),
      element(['toolbar-separator'], { width: 1, height: 24 }, { marginLeft: '4px', marginRight: '4px' }),
      counter,
    ]);
    const right = element(['toolbar-right'], { width: 190.25, height: 36 }, { marginLeft: '312px' });
    const bar = element(['toolbar'], {}, {
      columnGap: '4px', paddingLeft: '16px', paddingRight: '16px', paddingTop: '6px', paddingBottom: '6px', minHeight: '48px',
    }, [left, right]);
    vi.stubGlobal('getComputedStyle', (el) => el.style);
    const digitWidth = vi.fn(() => 7.5);
    expect(toolbarGeometry(bar, digitWidth)).toEqual({
      items: [[36, 36], [9, 24], [38.5, 17], [190.25, 36]],
      gap: 4,
      paddingX: 32,
      paddingY: 12,
      minHeight: 48,
      counter: 2,
      counterDigits: 3,
      digitWidth: 7.5,
    });
    expect(digitWidth).toHaveBeenCalledWith(counter);
  });

  it('is unknown while no toolbar is shown', () => {
    expect(toolbarGeometry(null)).toBeNull();
  });
});
