// Drives the real program for the end-to-end tests: through WebKitWebDriver (W3C WebDriver over
// plain HTTP, Node's fetch) for the page, and through X11 tools for the window. Needs a display:
// run the tests under scripts/with-display.sh.
import { spawn, execFileSync } from 'node:child_process';
import {
  closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, readlinkSync, realpathSync, renameSync, rmSync, statSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { alive, descendants, stopProcesses } from '../../scripts/process-tree.mjs';
import { timeScale } from '../../scripts/time-scale.mjs';
import { errorFrom } from '../../ui/src/native/channel.js';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const BINARY = process.env.VARLO_BINARY ?? join(REPO, 'build', 'varlo-viewer');
// The built page that the binary embeds.
export const DIST = process.env.VARLO_UI_DIST ?? join(REPO, 'dist');
export const DEBUG_LOG = '/tmp/varlo-debug.log';
export const WINDOW_TITLE = 'Varlo Viewer';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'; // W3C element reference key
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * The suite's one time scale (scripts/time-scale.mjs): every time given to the functions here, and
 * every pause of a test, is the time written for an unloaded machine multiplied by it.
 */
export const TIME_SCALE = timeScale();
/** `ms` on this machine. */
export const scaled = (ms) => Math.round(ms * TIME_SCALE);
/** Waits `ms` (scaled): time for something to settle, or for something that must not happen. */
export const pause = (ms) => sleep(scaled(ms));

// WebDriver key codes of the named keys that tests press.
const KEYS = {
  Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Meta: '\uE03D',
  Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', Backspace: '\uE003', Delete: '\uE017', Space: ' ',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  Home: '\uE011', End: '\uE010', PageUp: '\uE00E', PageDown: '\uE00F',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xe031 + i)])),
};
const keyCode = (key) => KEYS[key] ?? key;

/** Polls fn until it returns something truthy; fails after ms (scaled) with what it waited for. */
export async function waitFor(fn, what, ms = 5000) {
  const start = Date.now();
  const limit = scaled(ms);
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() - start > limit) throw new Error(`timeout after ${limit} ms (${ms} ms at time scale ${TIME_SCALE}) waiting for ${what}`);
    await sleep(50);
  }
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Locales compiled for the tests, so that they need none installed on the machine.
const LOCALES = join(REPO, 'tests', 'e2e', 'artifacts', 'locales');

function compiledLocale(tag) {
  const name = `${tag}.UTF-8`;
  if (!existsSync(join(LOCALES, name, 'LC_CTYPE'))) {
    mkdirSync(LOCALES, { recursive: true });
    const partial = mkdtempSync(join(LOCALES, `${name}.`));
    // localedef warns about some of glibc's own sources; its exit code 1 means warnings only.
    try {
      execFileSync('localedef', ['-i', tag, '-f', 'UTF-8', partial], { stdio: 'ignore' });
    } catch (error) {
      if (error.status !== 1) throw new Error(`cannot compile the locale ${name}: ${error.message}`);
    }
    try {
      renameSync(partial, join(LOCALES, name));
    } catch (error) {
      rmSync(partial, { recursive: true, force: true });
      if (!existsSync(join(LOCALES, name, 'LC_CTYPE'))) throw error; // else another run made it meanwhile
    }
  }
  return name;
}

// LANGUAGE, LANG and the locale folder for a locale such as "fr", "en" or "fr-CA".
function localeEnvironment(locale) {
  const [language, region] = locale.split(/[-_]/);
  const tag = `${language.toLowerCase()}_${(region ?? { en: 'US', fr: 'FR' }[language] ?? language).toUpperCase()}`;
  return { LANGUAGE: tag, LANG: compiledLocale(tag), LOCPATH: LOCALES };
}

// A HOME of its own with the XDG folders under it; the cache folder is ~/.cache, as on a real
// machine, so its path has a component that begins with ".".
function prepareHome(home) {
  const dir = home ?? mkdtempSync(join(tmpdir(), 'varlo-e2e-'));
  const xdg = {
    XDG_CONFIG_HOME: join(dir, '.config'),
    XDG_DATA_HOME: join(dir, '.local', 'share'),
    XDG_CACHE_HOME: join(dir, '.cache'),
  };
  for (const folder of Object.values(xdg)) mkdirSync(folder, { recursive: true });
  return { dir, xdg, owned: home === undefined };
}

// The environment of a launch: ours, then the test's (a null or undefined value removes a variable).
function environment(home, locale, extra) {
  const env = {
    ...process.env,
    HOME: home.dir,
    ...home.xdg,
    ...localeEnvironment(locale),
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1', // no accessibility bus in the tests
  };
  delete env.LC_ALL;
  delete env.LC_MESSAGES;
  for (const [name, value] of Object.entries(extra)) {
    if (value === null || value === undefined) delete env[name];
    else env[name] = String(value);
  }
  return env;
}

function logSize() {
  try {
    return statSync(DEBUG_LOG).size;
  } catch {
    return 0;
  }
}

function readLogFrom(offset) {
  let fd;
  try {
    fd = openSync(DEBUG_LOG, 'r');
  } catch {
    return [];
  }
  try {
    const size = statSync(DEBUG_LOG).size;
    const start = size < offset ? 0 : offset; // removed and written anew since the launch
    const buffer = Buffer.alloc(size - start);
    readSync(fd, buffer, 0, buffer.length, start);
    return linesOf(buffer.toString('utf8'));
  } finally {
    closeSync(fd);
  }
}

function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
}

/**
 * The visible main window, titled "Varlo Viewer", of process pid (or of any process): not one of
 * the process's other windows, such as a tooltip shown under the pointer or a dialog.
 */
export function findWindow(pid) {
  const owner = pid ? ['--all', '--pid', String(pid)] : [];
  const args = ['search', '--onlyvisible', ...owner, '--name', `^${WINDOW_TITLE}$`];
  try {
    return run('xdotool', args).trim().split('\n').filter(Boolean)[0] ?? null;
  } catch {
    return null; // xdotool exits 1 when nothing matches
  }
}

/** The window's title, EWMH state and geometry, from the X server. */
export function windowStateOf(id) {
  const props = run('xprop', ['-id', id, '_NET_WM_STATE', '_NET_WM_NAME', 'WM_NAME']);
  const state = /_NET_WM_STATE\(ATOM\) = (.*)/.exec(props)?.[1] ?? '';
  const title = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(props)?.[1] ?? /WM_NAME\([A-Z_]+\) = "(.*)"/.exec(props)?.[1];
  const geometry = Object.fromEntries(
    run('xdotool', ['getwindowgeometry', '--shell', id])
      .trim().split('\n').map((line) => line.split('=')).map(([k, v]) => [k.toLowerCase(), Number(v)]),
  );
  return {
    id,
    title,
    maximized: state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
    fullscreen: state.includes('_NET_WM_STATE_FULLSCREEN'),
    x: geometry.x, y: geometry.y, width: geometry.width, height: geometry.height,
  };
}

// The automation address that the driver gave a program it started (a restarted program keeps it).
function inspectorAddress(pid) {
  const line = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((l) => l.startsWith('WEBKIT_INSPECTOR_SERVER='));
  if (!line) throw new Error(`process ${pid} has no automation address`);
  return line.slice(line.indexOf('=') + 1);
}

/**
 * Starts the program through WebKitWebDriver with ['--automation', ...args] and waits until its page
 * has loaded. Each launch gets a fresh HOME (unless `home` is given) with XDG folders under it.
 * With `attachTo` (the pid of a program started by an earlier launch, for instance one that has
 * restarted itself), a new session drives that running program instead; pass its `home` too.
 * With `launcher` (an executable that ends by exec'ing the program), the driver starts that in its
 * place, for arguments that WebDriver's JSON cannot carry (bytes that are not UTF-8).
 */
export async function launch({ args = [], env = {}, home, locale = 'en', keepHome = false, waitForPage = true, attachTo, launcher } = {}) {
  const prepared = prepareHome(home);
  const fullEnv = environment(prepared, locale, env);
  const logOffset = logSize();
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const target = attachTo ? [`--target=${inspectorAddress(attachTo)}`] : [];
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, ...target], { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  driver.stdout.on('data', (d) => { out += d; });
  driver.stderr.on('data', (d) => { err += d; });
  const driverExited = new Promise((done) => driver.once('exit', done));

  async function wd(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (value && value.error) {
      const error = new Error(`${method} ${path}: ${value.error}${value.message ? ` (${value.message})` : ''}`);
      error.wdError = value.error;
      throw error;
    }
    return value;
  }

  let sessionId;
  let closed = false;
  let browserPid;

  async function close() {
    if (closed) return;
    closed = true;
    const started = descendants(driver.pid);
    if (sessionId) await wd('DELETE', `/session/${sessionId}`).catch(() => {});
    // Deleting the session closes the program; give it time to end on its own.
    const endedByItself = await waitFor(() => !started.some(alive), 'the program to end', 5000).then(() => true, () => false);
    await stopProcesses([driver.pid, ...started], scaled(2000));
    await Promise.race([driverExited, pause(2000)]);
    if (prepared.owned && !keepHome) rmSync(prepared.dir, { recursive: true, force: true });
    return { endedByItself };
  }

  try {
    await waitFor(async () => {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${err}`);
      return (await wd('GET', '/status').catch(() => null))?.ready;
    }, 'WebKitWebDriver to listen', 10000);
    const created = await wd('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: launcher ?? BINARY, args: ['--automation', ...args] } } },
    });
    sessionId = created.sessionId;
    const binary = realpathSync(BINARY);
    browserPid = attachTo ?? descendants(driver.pid).find((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === binary;
      } catch {
        return false;
      }
    });
  } catch (error) {
    await close();
    throw new Error(`${error.message}\n--- program output ---\n${out}${err}`);
  }

  const session = (path) => `/session/${sessionId}${path}`;
  const exec = (script, scriptArgs = []) => wd('POST', session('/execute/sync'), { script, args: scriptArgs });
  const execAsync = (script, scriptArgs = []) => wd('POST', session('/execute/async'), { script, args: scriptArgs });
  const find = async (css) => (await wd('POST', session('/element'), { using: 'css selector', value: css }))[ELEMENT];
  const keyActions = async (actions) => {
    await wd('POST', session('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await wd('DELETE', session('/actions'));
  };

  const app = {
    home: prepared.dir,
    configDir: prepared.xdg.XDG_CONFIG_HOME,
    dataDir: prepared.xdg.XDG_DATA_HOME,
    cacheDir: prepared.xdg.XDG_CACHE_HOME,
    sessionId,
    pid: browserPid,
    wd,
    exec,
    execAsync,
    find,
    /** Clicks the element once it is there: parts of the page (dialogs, the mosaic) load on first use. */
    async click(css) {
      const element = await waitFor(
        () => find(css).catch((error) => { if (error.wdError === 'no such element') return null; throw error; }),
        `${css} to click`,
      );
      await wd('POST', session(`/element/${element}/click`), {});
    },
    async text(css) {
      return wd('GET', session(`/element/${await find(css)}/text`));
    },
    /** Types text as real key presses. */
    async keys(text) {
      await keyActions([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]));
    },
    /** Presses one key ("a", "ArrowLeft", "F11", ...) while holding modifiers (["Control", "Shift"]). */
    async pressKey(key, modifiers = []) {
      const held = modifiers.map(keyCode);
      await keyActions([
        ...held.map((value) => ({ type: 'keyDown', value })),
        { type: 'keyDown', value: keyCode(key) },
        { type: 'keyUp', value: keyCode(key) },
        ...held.reverse().map((value) => ({ type: 'keyUp', value })),
      ]);
    },
    waitFor,
    /** What the window shows on the screen, as a PNG. (WebDriver's own screenshot needs the page
     * to be composited, which the program turns off for a faster start.) */
    async screenshot(file) {
      mkdirSync(dirname(file), { recursive: true });
      const id = findWindow(browserPid);
      if (!id) throw new Error('the program has no visible window');
      execFileSync('import', ['-window', id, file], { stdio: 'ignore' });
    },
    /** Calls a native command or shell service the way the page does; resolves to its answer. */
    invoke(cmd, commandArgs = {}) {
      return execAsync(
        `const done = arguments[arguments.length - 1];
         window.__varloChannel.post(arguments[0], arguments[1])
           .then((value) => done({ value }), (error) => done({ failure: String(error?.message ?? error) }));`,
        [cmd, commandArgs],
      ).then((answer) => {
        // Not "error": WebDriver would take an answer with that key for an error of its own.
        if ('failure' in answer) throw errorFrom(answer.failure);  // as the page's channel makes it
        return answer.value ?? null;
      });
    },
    /** From now on keeps every delivery of `event` to the page; read them with recordedEvents(). */
    async recordEvents(event) {
      await exec(`
        if (!window.__e2eEvents) {
          window.__e2eEvents = [];
          const deliver = window.__varloDispatch;
          window.__varloDispatch = (name, payload) => {
            window.__e2eEvents.push({ event: name, payload });
            return deliver && deliver(name, payload);
          };
        }`);
      await app.invoke('plugin:event|listen', { event, handler: 900000 + Math.floor(Math.random() * 99999) });
    },
    recordedEvents(event) {
      return exec('return (window.__e2eEvents ?? []).filter((e) => e.event === arguments[0]).map((e) => e.payload)', [event]);
    },
    window() {
      return findWindow(browserPid);
    },
    /**
     * The real pointer, moved by the X server as a user's mouse is: hover, enter and leave happen
     * as they do for a person (WebDriver's own actions reach elements whatever their opacity).
     * Positions are in the page's viewport, which fills the window's client area.
     */
    pointer: {
      async moveTo(x, y) {
        const id = findWindow(browserPid);
        if (!id) throw new Error('the program has no visible window');
        // No --sync: it waits for a motion that never comes when the pointer is already there.
        // The X server keeps the order of what follows (a click lands where the pointer went).
        run('xdotool', ['mousemove', '--window', id, String(Math.round(x)), String(Math.round(y))]);
      },
      /** Moves to the centre of the first element matching css; resolves to that point. */
      async moveOver(css) {
        const centre = await exec(`
          const element = document.querySelector(arguments[0]);
          if (!element) return null;
          const box = element.getBoundingClientRect();
          return [box.left + box.width / 2, box.top + box.height / 2];`, [css]);
        if (!centre) throw new Error(`nothing matches ${css}`);
        await app.pointer.moveTo(...centre);
        return centre;
      },
      /** Moves over the element and presses the left button there, as a user clicks. */
      async click(css) {
        await app.pointer.moveOver(css);
        run('xdotool', ['click', '1']);
      },
      /** Moves the pointer out of the page, onto the window's title bar above it. */
      async leave() {
        await app.pointer.moveTo(100, -5);
      },
    },
    windowState() {
      const id = findWindow(browserPid);
      if (!id) throw new Error('the program has no visible window');
      return windowStateOf(id);
    },
    stdout: () => out,
    stderr: () => err,
    debugLogSince: () => readLogFrom(logOffset),
    close,
  };

  if (waitForPage) {
    try {
      await waitFor(
        // Loaded, and the copy of the first screen (drawn before the page's script) gone: what a
        // test finds on the page then is the page's own.
        () => exec('return document.readyState === "complete" && location.href.startsWith("varlo://localhost/") && !document.getElementById("first-screen")'),
        'the page to load', 20000,
      );
    } catch (error) {
      await close();
      throw new Error(`${error.message}\n--- program output ---\n${out}${err}`);
    }
  }
  return app;
}

/**
 * Runs the program directly, without the driver, until it ends, or is stopped settleMs after
 * `until(stdout)` first holds, or when timeoutMs has passed (both scaled; `binary` in place of the
 * program's own); resolves to { code, signal, stdout, stderr, timedOut }.
 */
export async function runProgram(args = [], { env = {}, home, locale = 'en', timeoutMs = 15000, until, settleMs = 0, binary = BINARY } = {}) {
  const prepared = prepareHome(home);
  const child = spawn(binary, args, { env: environment(prepared, locale, env), stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  let stopping = false;
  let settling;
  let timedOut = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await stopProcesses([child.pid, ...descendants(child.pid)], scaled(3000));
  };
  child.stdout.on('data', (d) => {
    stdout += d;
    if (until && !settling && until(stdout)) settling = setTimeout(stop, scaled(settleMs));
  });
  child.stderr.on('data', (d) => { stderr += d; });
  const timer = setTimeout(() => { timedOut = true; stop(); }, scaled(timeoutMs));
  const [code, signal] = await new Promise((done) => child.once('close', (c, s) => done([c, s])));
  clearTimeout(timer);
  clearTimeout(settling);
  if (prepared.owned) rmSync(prepared.dir, { recursive: true, force: true });
  return { code, signal, stdout, stderr, timedOut };
}

/** Lines of text, without the empty one after the last line break. */
export const linesOf = (text) => text.split('\n').filter((line, i, all) => line !== '' || i < all.length - 1);

