import { describe, expect, it } from 'vitest';
import { layoutText } from './layoutFile.js';

describe('layout file', () => {
  it('holds the layout of the next start: the sidebar hidden, the stored sizes, the fit mode, the window size and its pixel ratio', () => {
    const text = layoutText(
      { showFileTree: true, fileTreeWidth: 320, showThumbnails: false, thumbnailsHeight: 140, fitMode: true },
      { innerWidth: 1280, innerHeight: 782, devicePixelRatio: 2 },
    );
    expect(JSON.parse(text)).toEqual({
      toolbarHeight: 48,
      sidebarVisible: false,
      sidebarWidth: 320,
      thumbnailsVisible: false,
      thumbnailsHeight: 140,
      fitMode: true,
      windowWidth: 1280,
      windowHeight: 782,
      pixelRatio: 2,
    });
  });
});
