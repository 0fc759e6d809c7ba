// Thin wrappers over the shell's services, one per service, named after what they do.
import { fetchImage, invoke, invokeWithBody, listen, readFileBytes, readFileHead } from './channel.js';

export const fs = {
  exists: (path) => invoke('plugin:fs|exists', { path }),
  mkdir: (path, { recursive = false } = {}) => invoke('plugin:fs|mkdir', { path, options: { recursive } }),
  /** [{ name, isFile, isDirectory, isSymlink }]; the listing comes as JSON text, parsed here. */
  readDir: async (path) => JSON.parse(await invoke('plugin:fs|read_dir', { path })),
  /** Uint8Array of the whole file; an aborted `signal` stops the read. */
  readFile: (path, { signal } = {}) => readFileBytes(path, { signal }),
  /**
   * { bytes, size }: the file's first `maxBytes` (or more: all of it where only a whole read can
   * tell its size) and the whole file's size, for metadata readers.
   */
  readFileHead: (path, maxBytes, { signal } = {}) => readFileHead(path, maxBytes, { signal }),
  writeFile: (path, bytes) => invokeWithBody('plugin:fs|write_file', { path }, bytes),
};

const sizeHeader = (answer, name) => Number(answer.header(name)) || 0;

export const images = {
  /**
   * The picture of the file at `path` made natively to fit `box` (device pixels), either for the
   * load numbered `ticket` (a newer ticket drops this one while it waits) or, without a ticket,
   * ahead of navigation in the run `ahead` (after every picture asked with a ticket; a newer run
   * drops this one while it waits, and a ticket's request given a newer run too):
   * { blob, natural: { width, height } of the whole picture, shown: the blob's own size, frames,
   * still: an animation too costly to animate, shown as this first frame only, colours: how they
   * were brought to sRGB, "none", "profile" (from the file's colour profile) or "cmyk", kept:
   * whether it was kept from before rather than decoded for this request }.
   */
  async screenPicture(path, box, { ticket, ahead }, { signal } = {}) {
    const stamps = { ...(ticket === undefined ? {} : { ticket }), ...(ahead === undefined ? {} : { ahead }) };
    const answer = await fetchImage('picture', { path, width: box.width, height: box.height, ...stamps }, { signal });
    return {
      blob: answer.blob,
      natural: { width: sizeHeader(answer, 'X-Natural-Width'), height: sizeHeader(answer, 'X-Natural-Height') },
      shown: { width: sizeHeader(answer, 'X-Shown-Width'), height: sizeHeader(answer, 'X-Shown-Height') },
      frames: sizeHeader(answer, 'X-Frames') || 1,
      still: answer.header('X-Still') === '1',
      colours: answer.header('X-Colours') ?? 'none',
      kept: answer.header('X-Kept') === 'true',
    };
  },
  /**
   * Has the native side make the full-size decode of the file at `path` for the load numbered
   * `ticket`, which its tiles are then cut from; resolves once it is made.
   */
  async prepareFullPicture(path, ticket) {
    await fetchImage('full-picture', { path, ticket });
  },
  /** The load numbered `ticket` shows a picture with no full-size decode: the native side keeps none. */
  async keepNoFullPicture(ticket) {
    await fetchImage('full-picture', { ticket });
  },
  /**
   * The tile { level, column, row } of that decode (made first when need be), for the load
   * numbered `ticket`: { blob, shown: the tile's size }.
   */
  async tile(path, ticket, { level, column, row }, { signal } = {}) {
    const answer = await fetchImage('tile', { path, ticket, level, column, row }, { signal });
    return {
      blob: answer.blob,
      shown: { width: sizeHeader(answer, 'X-Shown-Width'), height: sizeHeader(answer, 'X-Shown-Height') },
    };
  },
  /** The JPEG thumbnail (a Blob) of the file at `path`, for thumbnail run `run`. */
  thumbnail: async (path, run) => (await fetchImage('thumbnail', { path, run })).blob,
};

export const dialog = {
  /** { directory, filters: [{ name, extensions }], multiple } → path or null */
  open: (options = {}) => invoke('plugin:dialog|open', { options }),
};

const directory = (name) => () => invoke('plugin:path|resolve_directory', { directory: name });

export const path = {
  homeDir: directory('home'),
  desktopDir: directory('desktop'),
  documentDir: directory('document'),
  pictureDir: directory('picture'),
  downloadDir: directory('download'),
  cacheDir: directory('cache'),
};

export const app = {
  getName: () => invoke('plugin:app|name'),
  getVersion: () => invoke('plugin:app|version'),
  getIdentifier: () => invoke('plugin:app|identifier'),
};

export const appWindow = {
  setFullscreen: (fullscreen) => invoke('plugin:window|set_fullscreen', { value: fullscreen }),
  isFullscreen: () => invoke('plugin:window|is_fullscreen'),
  /** handler(fullscreen: boolean) whenever the window's real state changes. */
  onFullscreenChanged: (handler) => listen('window-fullscreen', ({ payload }) => handler(payload === true)),
};

export const updater = {
  /** null, or { version, notes } */
  check: () => invoke('plugin:updater|check'),
  /** onEvent({ event: 'Started' | 'Progress' | 'Finished', data }) */
  async downloadAndInstall(onEvent) {
    const unlisten = await listen('updater-progress', ({ payload }) => onEvent(payload));
    try {
      await invoke('plugin:updater|download_and_install');
    } finally {
      await unlisten();
    }
  },
};

export const processService = {
  restart: () => invoke('plugin:process|restart'),
};
