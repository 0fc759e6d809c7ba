// Turning the current image a quarter turn and saving it. Ordinary files are rewritten in place by
// the native side; for HEIC/HEIF the displayed JPEG is sent and a rotated JPEG is written beside it.
import { invoke } from '../native/channel.js';
import { currentImage, state } from '../core/state.js';
import { refreshThumbnail } from '../thumbs/generation.js';
import { isHeicPath } from '../media/extensions.js';
import { loadImage } from './loading.js';

const nameOf = (path) => path.slice(path.lastIndexOf('/') + 1);

async function displayedPictureBytes() {
  const response = await fetch(state.imageUrl);
  return new Uint8Array(await response.arrayBuffer());
}

async function rotateHeic(image, degrees) {
  // Nothing of this image is displayed yet: there is no picture to send.
  if (state.displayedPath !== image.path || !state.imageUrl) return null;
  const bytes = await displayedPictureBytes();
  const result = await invoke('rotate_heic_to_jpeg', { path: image.path, degrees, jpegData: Array.from(bytes) });
  if (result?.success && result.new_path) {
    // The entry keeps its place in the list: the list is not sorted again.
    image.path = result.new_path;
    image.name = nameOf(result.new_path);
  }
  return result;
}

async function rotateCurrentImage(degrees) {
  const image = currentImage.value;
  if (!image) return;
  try {
    const result = isHeicPath(image.path)
      ? await rotateHeic(image, degrees)
      : await invoke('rotate_image', { path: image.path, degrees });
    if (!result) return;
    if (result.success) {
      if (!result.new_path && isHeicPath(image.path)) return;
      // A rotation whose image is no longer shown only refreshes its thumbnail.
      if (currentImage.value === image) await loadImage(image.path);
      await refreshThumbnail(image.path);
    } else if (result.error) {
      console.error('Rotation error:', result.error);
    }
  } catch (error) {
    console.error('Error rotating image:', error);
  }
}

export const rotateLeft = () => rotateCurrentImage(-90);
export const rotateRight = () => rotateCurrentImage(90);
