// Paths as the page and the native side write them, and the order of names in folder listings.

/** Drops one trailing "/" unless the path is exactly "/". */
export function trimTrailingSlash(path) {
  return path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
}

/** The path of `name` inside `folder` ("/" joins without doubling in the root folder). */
function childPath(folder, name) {
  return folder === '/' ? `/${name}` : `${folder}/${name}`;
}

// A path whose bytes are not UTF-8 crosses the channel as its file:// URI, each byte other than
// letters, digits, "-._~" and "/" written %XX; every other path as its text.
const FILE_URI = 'file://';
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

/** True for a path in the URI form. */
export const isUriPath = (path) => path.startsWith(FILE_URI);

/** A path in the native side's form: a URI whose bytes are UTF-8 after all (a folder of a file with a Latin-1 name) becomes its text. */
export function channelPath(path) {
  if (!isUriPath(path)) return path;
  const text = path.slice(FILE_URI.length);
  const bytes = [];
  for (let i = 0; i < text.length; ) {
    const escape = text.slice(i, i + 3);
    if (/^%[0-9A-Fa-f]{2}$/.test(escape)) {
      bytes.push(parseInt(escape.slice(1), 16));
      i += 3;
    } else {
      const character = String.fromCodePoint(text.codePointAt(i));
      bytes.push(...new TextEncoder().encode(character));
      i += character.length;
    }
  }
  try {
    const text = strictUtf8.decode(Uint8Array.from(bytes));
    return isUriPath(text) ? path : text;
  } catch {
    return path;
  }
}

/** The path of a folder listing's entry: the one it carries (a name that joining cannot give), or the folder's joined with its name. */
export const entryPath = (folder, entry) => (typeof entry.path === 'string' ? entry.path : childPath(folder, entry.name));

/** The text before the last "/", or "/" when that is empty. */
export function parentPath(path) {
  const slash = path.lastIndexOf('/');
  return slash <= 0 ? '/' : path.slice(0, slash);
}

// The web platform's comparison for the default locale and options: no numeric ordering. Made on
// the first comparison: loading its locale data would hold up the page's first frame.
let collator;

const compareNames = (a, b) => (collator ??= new Intl.Collator()).compare(a, b);

/** The order of folders and images: by name. */
const byName = (a, b) => compareNames(a.name, b.name);

/**
 * A copy of `list` in the order `byName` sorts it, found faster: names in code-unit order (which
 * the built-in sort gives quickly) are often in the collator's order already, as a camera's are,
 * and n - 1 comparisons prove it where a sort with the collator makes n log n. When they are not,
 * or two names tie, the collator sorts the list as it came.
 */
export function sortedByName(list) {
  const byText = new Map(list.map((entry) => [entry.name, entry]));
  if (byText.size === list.length) {
    const names = [...byText.keys()].sort();
    const ordered = names.every((name, i) => i === 0 || compareNames(names[i - 1], name) < 0);
    if (ordered) return names.map((name) => byText.get(name));
  }
  return [...list].sort(byName);
}
