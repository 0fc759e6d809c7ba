// Placeholder until this module lands: same exports, no effect.
export async function startSlideshow() {}
export async function stopSlideshow() {}
export async function toggleSlideshowPause() {}
export async function toggleSlideshow() {}
