// The page's icons, drawn on a 24 x 24 view box: each a list of SVG shapes. A shape of class
// "filled" is filled even in an outline icon; one of class "cut" is stroked in the toolbar's dark,
// cutting through a filled part.
const FOLDER = 'M3 7v10a2 2 0 002 2h14a2 2 0 002-2V9a2 2 0 00-2-2h-6l-2-2H5a2 2 0 00-2 2z';
const PLAY = 'M7 4l13 8-13 8z';

const path = (d, className) => ({ tag: 'path', attrs: { d, class: className } });
const circle = (cx, cy, r, className) => ({ tag: 'circle', attrs: { cx, cy, r, class: className } });
const rect = (x, y, width, height, more = {}) => ({ tag: 'rect', attrs: { x, y, width, height, ...more } });
/** Square cells of one size, row by row, at every pair of the given starts. */
const cells = (starts, size) => starts.flatMap((y) => starts.map((x) => rect(x, y, size, size)));

export const icons = Object.freeze({
  // The sidebar.
  chevron: [path('M9 18l6-6-6-6')],
  folder: [path(FOLDER)],
  plus: [path('M12 5v14M5 12h14')],
  close: [path('M18 6L6 18M6 6l12 12')],
  disk: [
    { tag: 'ellipse', attrs: { cx: 12, cy: 5, rx: 9, ry: 3 } },
    path('M21 12c0 1.66-4 3-9 3s-9-1.34-9-3'),
    path('M3 5v14c0 1.66 4 3 9 3s9-1.34 9-3V5'),
  ],
  home: [path('M3 9l9-7 9 7v11a2 2 0 01-2 2H5a2 2 0 01-2-2z'), path('M9 22V12h6v10')],
  desktop: [rect(2, 3, 20, 14, { rx: 2 }), path('M8 21h8M12 17v4')],
  image: [rect(3, 3, 18, 18, { rx: 2 }), circle(8.5, 8.5, 1.5), path('M21 15l-5-5L5 21')],
  download: [path('M21 15v4a2 2 0 01-2 2H5a2 2 0 01-2-2v-4M7 10l5 5 5-5M12 15V3')],
  // The main area's button that shows and hides the sidebar.
  fileTree: [path(FOLDER), path('M9 12h6M9 16h6')],
  // The toolbar.
  openImage: [rect(3, 4, 18, 16, { rx: 2 }), circle(9, 10, 2), path('M21 17l-5-5-9 8')],
  openFolder: [path('M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z')],
  zoomOut: [circle(11, 11, 7), path('M8 11h6M21 21l-5-5')],
  zoomIn: [circle(11, 11, 7), path('M8 11h6M11 8v6M21 21l-5-5')],
  fitWindow: [path('M14 4h6v6M10 20H4v-6M20 4l-7 7M4 20l7-7')],
  fullscreen: [path('M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5')],
  exitFullscreen: [path('M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5')],
  info: [circle(12, 12, 9, 'filled'), path('M12.5 10.5l-1.5 6M12.8 7.5v.01', 'cut')],
  thumbnails: cells([4, 13], 7),
  mosaic: cells([3, 9.5, 16], 5),
  settings: [
    circle(12, 12, 3),
    path('M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1'),
  ],
  rotateLeft: [path('M4 4v6h6'), path('M4.5 10A8 8 0 1 1 6 17')],
  rotateRight: [path('M20 4v6h-6'), path('M19.5 10A8 8 0 1 0 18 17')],
  // The slideshow, in the toolbar and in its overlay.
  play: [path(PLAY, 'filled')],
  stop: [rect(6, 6, 12, 12, { class: 'filled' })],
  pause: [rect(6, 5, 4, 14), rect(14, 5, 4, 14)],
  // The navigation buttons.
  previous: [path('M15 5l-7 7 7 7')],
  next: [path('M9 5l7 7-7 7')],
});
