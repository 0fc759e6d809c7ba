// The parts of the window that only a listed picture needs, loaded as one piece on first use: the
// empty screen is drawn without them.
export { default as ViewerToolbar } from './ViewerToolbar.vue';
export { default as ImageArea } from '../view/ImageArea.vue';
export { default as NavButtons } from '../view/NavButtons.vue';
export { default as SlideshowOverlay } from '../view/SlideshowOverlay.vue';
export { default as ThumbnailBar } from '../thumbs/ThumbnailBar.vue';
export { default as InfoPanel } from '../info/InfoPanel.vue';
