// Console lines of the page.

/** Prefix of the page's console lines; the native side gives relayed lines the same one. */
export const LOG_PREFIX = '[Varlo UI] ';
