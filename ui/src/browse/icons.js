// The sidebar's icons, drawn on a 24 x 24 view box: each a list of SVG shapes.
const FOLDER = 'M3 7v10a2 2 0 002 2h14a2 2 0 002-2V9a2 2 0 00-2-2h-6l-2-2H5a2 2 0 00-2 2z';

const path = (d) => ({ tag: 'path', attrs: { d } });

export const icons = Object.freeze({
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
  desktop: [{ tag: 'rect', attrs: { x: 2, y: 3, width: 20, height: 14, rx: 2 } }, path('M8 21h8M12 17v4')],
  image: [
    { tag: 'rect', attrs: { x: 3, y: 3, width: 18, height: 18, rx: 2 } },
    { tag: 'circle', attrs: { cx: 8.5, cy: 8.5, r: 1.5 } },
    path('M21 15l-5-5L5 21'),
  ],
  download: [path('M21 15v4a2 2 0 01-2 2H5a2 2 0 01-2-2v-4M7 10l5 5 5-5M12 15V3')],
});

const QUICK_ACCESS_ICONS = ['home', 'desktop', 'image', 'download', 'disk'];

/** The icon of a quick-access entry: its own when it names one, else the folder. */
export function quickAccessIconName(icon) {
  return QUICK_ACCESS_ICONS.includes(icon) ? icon : 'folder';
}
