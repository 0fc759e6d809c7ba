// A fake native side for page tests: folders with their listings, file bytes, the hidden flag and
// dialog answers, installed as the command channel's transport. Every call is recorded.
import { setTransport } from '../../ui/src/native/channel.js';

const folder = (name) => ({ name, isFile: false, isDirectory: true, isSymlink: false });
const file = (name) => ({ name, isFile: true, isDirectory: false, isSymlink: false });

/** Listing entries as the shell's folder reading gives them. */
export const entry = {
  folder,
  file,
  linkToFolder: (name) => ({ name, isFile: false, isDirectory: true, isSymlink: true }),
  linkToFile: (name) => ({ name, isFile: true, isDirectory: false, isSymlink: true }),
  brokenLink: (name) => ({ name, isFile: false, isDirectory: false, isSymlink: true }),
  special: (name) => ({ name, isFile: false, isDirectory: false, isSymlink: false }),
};

/**
 * folders: { path: [entries] }; files: { path: Uint8Array }; hidden: [paths];
 * failing: { commandKey: 'error text' } makes those commands fail (the image routes are
 * "image:picture", "image:thumbnail", "image:full-picture" and "image:tile"). A screen picture
 * holds "screen picture of " and the file's text; a thumbnail "thumb of " and the file's text; a
 * tile "tile L/C/R of " and the file's text.
 * answers: { commandKey: (args, body or signal) => answer } answers those commands in place of the
 * fake's own handling (an image route's handler gets its parameters and signal).
 * onCall(commandKey, args) hears every call as it arrives, for tests that journal the calls beside
 * other events. fileReader: the web process's file reader ({ read, readHead }), when the test wants
 * one; reads go through the binary route without it.
 */
export function installFakeShell({
  folders = {},
  files = {},
  hidden = [],
  failing = {},
  dialogAnswer = null,
  answers = {},
  onCall = () => {},
  fileReader = null,
} = {}) {
  const shell = {
    folders: { ...folders },
    files: new Map(Object.entries(files)),
    hidden: new Set(hidden),
    failing: { ...failing },
    dialogAnswer,
    answers: { ...answers },
    heldImages: new Map(), // path -> promise that the image route's answer for it waits for
    calls: [],
    callsOf(cmd) {
      return this.calls.filter((call) => call.cmd === cmd);
    },
  };
  const fail = (cmd) => {
    if (cmd in shell.failing) throw new Error(shell.failing[cmd]);
  };
  setTransport({
    fileReader: () => fileReader,
    async invoke(cmd, args) {
      shell.calls.push({ cmd, args });
      onCall(cmd, args);
      fail(cmd);
      if (cmd in shell.answers) return shell.answers[cmd](args);
      switch (cmd) {
        case 'plugin:fs|read_dir':
          if (!(args.path in shell.folders)) throw new Error(`No such folder: ${args.path}`);
          return JSON.stringify(shell.folders[args.path]);
        case 'plugin:fs|exists':
          return shell.files.has(args.path) || args.path in shell.folders;
        case 'plugin:fs|mkdir':
          shell.folders[args.path] = shell.folders[args.path] ?? [];
          return null;
        case 'get_hidden_paths':
          return args.paths.filter((path) => shell.hidden.has(path));
        case 'plugin:dialog|open':
          return shell.dialogAnswer;
        case 'log_debug':
        case 'plugin:event|unlisten':
          return null;
        case 'plugin:event|listen':
          return args.handler;
        default:
          throw new Error(`Unknown command ${cmd}`);
      }
    },
    async sendBinary(cmd, args, body, signal) {
      shell.calls.push({ cmd, args, body });
      onCall(cmd, args);
      fail(cmd);
      if (cmd in shell.answers) return shell.answers[cmd](args, body, signal);
      switch (cmd) {
        case 'plugin:fs|read_file':
          if (!shell.files.has(args.path)) throw new Error(`No such file: ${args.path}`);
          return shell.files.get(args.path).slice(0, args.options?.maxBytes);
        case 'plugin:fs|write_file':
          shell.files.set(args.path, new Uint8Array(body));
          return new Uint8Array(0);
        default:
          throw new Error(`Unknown command ${cmd}`);
      }
    },
    async fetchImage(route, params, signal) {
      const cmd = `image:${route}`;
      shell.calls.push({ cmd, args: params });
      onCall(cmd, params);
      await shell.heldImages.get(params.path);
      fail(cmd);
      if (cmd in shell.answers) return shell.answers[cmd](params, signal);
      if (route === 'full-picture' && params.path === undefined) return { blob: new Blob([]), header: () => null };
      if (!shell.files.has(params.path)) throw new Error(`cannot show ${params.path}: No such file`);
      const text = new TextDecoder().decode(shell.files.get(params.path));
      if (route === 'thumbnail') return { blob: new Blob([`thumb of ${text}`], { type: 'image/jpeg' }), header: () => null };
      if (route === 'full-picture') return { blob: new Blob([]), header: () => null };
      if (route === 'tile') {
        const tile = `tile ${params.level}/${params.column}/${params.row} of ${text}`;
        return { blob: new Blob([tile], { type: 'image/jpeg' }), header: (name) => (name.startsWith('X-Shown-') ? '512' : null) };
      }
      const headers = { 'X-Natural-Width': '4000', 'X-Natural-Height': '3000', 'X-Shown-Width': '1200', 'X-Shown-Height': '900' };
      return { blob: new Blob([`screen picture of ${text}`], { type: 'image/jpeg' }), header: (name) => headers[name] ?? null };
    },
  });
  return shell;
}

export function removeFakeShell() {
  setTransport(null);
}
