// The full-resolution tiles drawn over the screen picture, as the tests read them in the window.

/** The tiles drawn: how many, whether all are decoded, the layer's box, and the screen picture hidden beneath. */
const READ_TILES = `
  const layer = document.querySelector('.picture-tiles');
  const tiles = [...document.querySelectorAll('.picture-tile')];
  if (!layer || !tiles.length) return null;
  const box = layer.getBoundingClientRect();
  return {
    count: tiles.length,
    drawn: tiles.every((tile) => tile.complete && tile.naturalWidth > 0),
    box: { left: box.left, top: box.top, width: box.width, height: box.height },
    covered: document.querySelector('.main-image').classList.contains('covered'),
  };`;

/** The tiles as they are now, or null when none are drawn. */
export const tilesNow = (app) => app.exec(READ_TILES);

/** Waits until drawn tiles cover the view (and `accept` takes them), and returns them. */
export function tilesCoveringView(app, what, accept = () => true) {
  return app.waitFor(async () => {
    const read = await tilesNow(app);
    return read?.drawn && read.covered && accept(read) ? read : null;
  }, what, 10000);
}
