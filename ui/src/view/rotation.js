// Turning the current image a quarter turn and saving it. Ordinary files are rewritten in place by
// the native side; for HEIC/HEIF the displayed JPEG is sent and a rotated JPEG is written beside it.
import { invoke } from '../native/channel.js';
import { currentImage, setImages, state } from '../core/state.js';
import { refreshThumbnail } from '../thumbs/generation.js';
import { isHeicPath } from '../media/extensions.js';
import { loadImage } from './loading.js';

const nameOf = (path) => path.slice(path.lastIndexOf('/') + 1);

async function displayedPictureBytes() {
  const response = await fetch(state.imageUrl);
  return new Uint8Array(await response.arrayBuffer());
}

/**
 * The entry that names the JPEG written for a HEIC/HEIF `image`, put in its place in a new list (the
 * list is not sorted again), so that its cells are drawn anew; `image` itself when a newer folder
 * load has replaced the list meanwhile.
 */
function renamedEntry(image, path) {
  const entry = { name: nameOf(path), path };
  const index = state.images.indexOf(image);
  if (index < 0) return entry;
  const images = state.images.slice();
  images[index] = entry;
  setImages(images);
  return entry;
}

async function rotateCurrentImage(degrees) {
  const image = currentImage.value;
  if (!image) return;
  const heic = isHeicPath(image.path);
  // Nothing of a HEIC/HEIF image is displayed yet: there is no picture to send.
  if (heic && (state.displayedPath !== image.path || !state.imageUrl)) return;
  try {
    const result = heic
      ? await invoke('rotate_heic_to_jpeg', { path: image.path, degrees, jpegData: Array.from(await displayedPictureBytes()) })
      : await invoke('rotate_image', { path: image.path, degrees });
    if (!result) return;
    if (!result.success) {
      if (result.error) console.error('Rotation error:', result.error);
      return;
    }
    if (heic && !result.new_path) return;
    const entry = heic ? renamedEntry(image, result.new_path) : image;
    // A rotation whose image is no longer shown only refreshes its thumbnail.
    if (currentImage.value === entry) await loadImage(entry.path);
    await refreshThumbnail(entry.path);
  } catch (error) {
    console.error('Error rotating image:', error);
  }
}

export const rotateLeft = () => rotateCurrentImage(-90);
export const rotateRight = () => rotateCurrentImage(90);
