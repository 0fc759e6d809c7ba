// The hash that names cache files after an image's path.

/** h = h * 31 + c over the path's UTF-16 code units, wrapped to a signed 32-bit integer. */
export function pathHash(path) {
  let h = 0;
  for (let i = 0; i < path.length; i++) h = (Math.imul(h, 31) + path.charCodeAt(i)) | 0;
  return h;
}

/** The hash's absolute value in decimal, as cache file names use it (-2^31 gives "2147483648"). */
export function pathHashName(path) {
  return String(Math.abs(pathHash(path)));
}
