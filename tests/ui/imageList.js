// The image list of a folder /p as the page's state holds it: `count` entries named
// `${prefix}0.jpg`, `${prefix}1.jpg`, ...
export const imageList = (count, prefix = 'img') =>
  Array.from({ length: count }, (_, i) => ({ name: `${prefix}${i}.jpg`, path: `/p/${prefix}${i}.jpg` }));
