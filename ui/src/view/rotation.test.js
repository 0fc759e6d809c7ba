import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';

const calls = [];
vi.mock('./loading.js', () => ({
  loadImage: vi.fn(async (path) => calls.push(['loadImage', path])),
  loadImageForNavigation: vi.fn(async () => {}),
}));
vi.mock('../thumbs/generation.js', () => ({
  refreshThumbnail: vi.fn(async (path) => calls.push(['refreshThumbnail', path])),
}));

const { resetState, setImages, state } = await import('../core/state.js');
const { computed } = await import('vue');
const { rotateLeft, rotateRight } = await import('./rotation.js');

let answer;
beforeEach(() => {
  resetState();
  calls.length = 0;
  answer = async () => ({ success: true, new_path: null, error: null });
  // The rotation commands are journaled beside the reload and the thumbnail refresh.
  installFakeShell({
    onCall: (cmd, args) => calls.push([cmd, args]),
    answers: { rotate_image: (args) => answer('rotate_image', args), rotate_heic_to_jpeg: (args) => answer('rotate_heic_to_jpeg', args) },
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(removeFakeShell);

// The list as a folder load leaves it: plain entries.
const show = (name) => {
  setImages([{ name: 'a.png', path: '/p/a.png' }, { name, path: `/p/${name}` }]);
  state.currentIndex = 1;
};

function showHeic() {
  show('IMG_0001.HEIC');
  const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xd9]);
  state.imageUrl = URL.createObjectURL(new Blob([jpeg], { type: 'image/jpeg' }));
  state.displayedPath = '/p/IMG_0001.HEIC';
  vi.stubGlobal('fetch', async () => new Response(jpeg));
}

describe('rotating the current image', () => {
  it('turns an ordinary file in place, then reloads it and rebuilds its thumbnail', async () => {
    show('photo.jpg');
    answer = async (cmd, args) => ({ success: true, new_path: args.path, error: null });
    await rotateRight();
    expect(calls).toEqual([
      ['rotate_image', { path: '/p/photo.jpg', degrees: 90 }],
      ['loadImage', '/p/photo.jpg'],
      ['refreshThumbnail', '/p/photo.jpg'],
    ]);
    expect(state.images[1]).toEqual({ name: 'photo.jpg', path: '/p/photo.jpg' });
  });

  it('sends the displayed JPEG of a HEIC image and names the JPEG in its place, where what shows the list sees it', async () => {
    showHeic();
    // What the thumbnail bar and the mosaic read of the list.
    const shownNames = computed(() => state.images.map((entry) => entry.name));
    expect(shownNames.value).toEqual(['a.png', 'IMG_0001.HEIC']);
    answer = async () => ({ success: true, new_path: '/p/IMG_0001.jpg', error: null });
    await rotateLeft();
    expect(calls[0]).toEqual(['rotate_heic_to_jpeg', { path: '/p/IMG_0001.HEIC', degrees: -90, jpegData: [255, 216, 255, 217] }]);
    expect(calls.slice(1)).toEqual([
      ['loadImage', '/p/IMG_0001.jpg'],
      ['refreshThumbnail', '/p/IMG_0001.jpg'],
    ]);
    expect(shownNames.value).toEqual(['a.png', 'IMG_0001.jpg']);
    expect(state.images[1]).toEqual({ name: 'IMG_0001.jpg', path: '/p/IMG_0001.jpg' });
    expect(state.currentIndex).toBe(1);
    vi.unstubAllGlobals();
  });

  it('leaves a list that a folder load put in place meanwhile, and only refreshes the thumbnail', async () => {
    showHeic();
    const other = [{ name: 'b.png', path: '/q/b.png' }];
    answer = async () => {
      setImages(other);
      state.currentIndex = 0;
      return { success: true, new_path: '/p/IMG_0001.jpg', error: null };
    };
    await rotateLeft();
    expect(state.images).toBe(other);
    expect(calls.slice(1)).toEqual([['refreshThumbnail', '/p/IMG_0001.jpg']]);
    vi.unstubAllGlobals();
  });

  it('sends nothing for a HEIC image whose picture is not displayed yet', async () => {
    show('IMG.heif');
    state.displayedPath = '/p/a.png';
    await rotateRight();
    expect(calls).toEqual([]);
  });

  it.each([
    ['a failure answer', async () => ({ success: false, new_path: null, error: 'Erreur de chargement: x' }), 'Rotation error:'],
    ['a rejected call', async () => { throw new Error('boom'); }, 'Error rotating image:'],
  ])('logs %s and changes nothing', async (_, reply, text) => {
    show('photo.png');
    answer = reply;
    await rotateRight();
    expect(calls).toEqual([['rotate_image', { path: '/p/photo.png', degrees: 90 }]]);
    expect(console.error).toHaveBeenCalledWith(text, expect.anything());
    expect(state.images[1].path).toBe('/p/photo.png');
  });

  it('only refreshes the thumbnail when the user has moved on meanwhile', async () => {
    show('photo.jpg');
    answer = async (cmd, args) => {
      state.currentIndex = 0; // navigation while the rotation runs
      return { success: true, new_path: args.path, error: null };
    };
    await rotateRight();
    expect(calls.slice(1)).toEqual([['refreshThumbnail', '/p/photo.jpg']]);
  });

  it('does nothing without an image', async () => {
    await rotateLeft();
    expect(calls).toEqual([]);
  });
});
