// The program's foundation in the real window: the window itself, the page served from the
// embedded documents, the start-up lines, the failed start without a display, and the hand-over
// of a file named at start-up.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { BINARY, DIST, REPO, launch, linesOf, pause, runProgram, waitFor } from './harness.mjs';
import { descendants } from '../../scripts/process-tree.mjs';

const MEDIA_TYPES = {
  html: 'text/html', js: 'text/javascript', css: 'text/css', svg: 'image/svg+xml', png: 'image/png',
  json: 'application/json', wasm: 'application/wasm',
};
const mediaTypeOf = (key) => MEDIA_TYPES[/\.([^./]+)$/.exec(key)?.[1]] ?? 'application/octet-stream';
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function builtDocuments(folder = DIST) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => '/' + relative(DIST, join(entry.path ?? entry.parentPath, entry.name)));
}

// Fetches varlo://localhost/<path> from inside the page for each path.
async function fetchFromPage(app, paths) {
  const answers = await app.execAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(arguments[0].map(async (path) => {
       const response = await fetch('varlo://localhost/' + path);
       let body = await response.arrayBuffer();
       // The start page may carry the copy of the first screen (a JSON string) at the place its
       // build left for it.
       let copy = null;
       if (response.headers.get('content-type')?.startsWith('text/html')) {
         const text = new TextDecoder().decode(body).replace(/<script type="application\\/json" id="first-screen-copy">([^<]*)<\\/script>/, (all, inner) => {
           copy = JSON.parse(inner);
           return '<!--first-screen-->';
         });
         body = new TextEncoder().encode(text);
       }
       const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
       return {
         path, status: response.status, type: response.headers.get('content-type'),
         policy: response.headers.get('content-security-policy'), copy,
         sha256: [...digest].map((b) => b.toString(16).padStart(2, '0')).join(''),
       };
     })).then(done, (error) => done({ error: String(error) }));`,
    [paths],
  );
  assert.ok(Array.isArray(answers), `fetch failed in the page: ${answers?.error}`);
  return answers;
}

// The argument list as the start-up line renders it.
const rendered = (args) => `[${args.map((a) => `"${a.replace(/[\\"]/g, (c) => `\\${c}`)}"`).join(', ')}]`;

describe('the window and its page', () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(() => app?.close());

  test('opens one maximised window titled "Varlo Viewer"', async () => {
    const state = await app.waitFor(() => {
      const s = app.windowState();
      return s.maximized && s;
    }, 'a maximised window');
    assert.equal(state.title, 'Varlo Viewer');
    assert.equal(state.fullscreen, false);
    // Maximised on the 1280 x 800 screen, less the window manager's title bar.
    assert.equal(state.width, 1280);
    assert.ok(state.height > 700, `height ${state.height}`);
    const visible = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { encoding: 'utf8' });
    assert.equal(linesOf(visible).length, 1);
  });

  test('the start document comes from the app\'s own origin', async () => {
    assert.equal(await app.exec('return location.href'), 'varlo://localhost/index.html');
  });

  test('serves every built document from the embedded table, with its media type', async () => {
    const keys = builtDocuments();
    assert.ok(keys.includes('/index.html'));
    const answers = await fetchFromPage(app, keys.map((key) => key.slice(1)));
    for (const [i, key] of keys.entries()) {
      const answer = answers[i];
      assert.equal(answer.status, 200, key);
      assert.equal(answer.type?.split(';')[0], mediaTypeOf(key), key);
      assert.equal(answer.sha256, sha256(readFileSync(join(DIST, key))), key);
      assert.equal(answer.policy, null, `${key} carries no content security policy`);
    }
  });

  test('answers paths that match no document with the start page', async () => {
    const startPage = sha256(readFileSync(join(DIST, 'index.html')));
    const paths = ['', 'index', 'assets', 'assets/', 'INDEX.HTML', 'Index.html', 'no/such/photo.png', 'logo.PNG'];
    for (const answer of await fetchFromPage(app, paths)) {
      assert.equal(answer.status, 200, answer.path);
      assert.equal(answer.type?.split(';')[0], 'text/html', answer.path);
      assert.equal(answer.sha256, startPage, `"${answer.path}" is the start page`);
      // Once the page has written the copy of its first screen, the start page carries it as it stands.
      const copyFile = join(app.cacheDir, 'com.varlo.viewer', 'first-screen.html');
      if (answer.copy !== null) assert.equal(answer.copy, readFileSync(copyFile, 'utf8'), `"${answer.path}" carries the copy`);
    }
  });

  test('ending the session closes the program', async () => {
    const { endedByItself } = await app.close();
    assert.ok(endedByItself);
  });
});

describe('start-up lines on standard output', () => {
  const rows = [
    { what: 'no argument', args: [], second: null },
    { what: 'one argument', args: ['/tmp/photos/summer 2024.jpg'], second: '/tmp/photos/summer 2024.jpg' },
    {
      what: 'two arguments, the first with a quote and a backslash',
      args: ['/tmp/say "cheese"\\now.png', '/tmp/other.png'],
      second: '/tmp/say "cheese"\\now.png',
    },
    { what: 'an argument naming no existing file', args: ['does-not-exist.webp'], second: 'does-not-exist.webp' },
  ];
  for (const { what, args, second } of rows) {
    test(what, async () => {
      const expected = [`[Varlo] Startup args: ${rendered([BINARY, ...args])}`];
      if (second !== null) expected.push(`[Varlo] Opening file from args: ${second}`);
      // Past the moment the argument is handed over, so that a late extra line would show.
      const run = await runProgram(args, { until: (out) => linesOf(out).length >= expected.length, settleMs: 1500 });
      assert.equal(run.timedOut, false, `no start-up lines in time; stderr:\n${run.stderr}`);
      assert.deepEqual(linesOf(run.stdout), expected);
    });
  }
});

describe('start-up without a display', () => {
  const rows = [
    { what: 'DISPLAY unset', env: { DISPLAY: null, WAYLAND_DISPLAY: null } },
    { what: 'a display that does not exist', env: { DISPLAY: ':64999', WAYLAND_DISPLAY: null } },
  ];
  for (const { what, env } of rows) {
    test(`${what}: exit code 101 with a report and no window`, async () => {
      const run = await runProgram([], { env: { ...env, GDK_BACKEND: 'x11' }, timeoutMs: 20000 });
      assert.equal(run.timedOut, false);
      assert.equal(run.code, 101, `exit ${run.code}; stderr:\n${run.stderr}`);
      assert.match(run.stderr, /display/i);
      assert.doesNotMatch(run.stdout, /Startup args/);
    });
  }
});

describe('the page\'s process', () => {
  // The page's process ended under it (killed here): the page loads again as at the start.
  test('that ends is started again and the page shows its empty screen again', async () => {
    const app = await launch({ keepHome: true });
    try {
      const starts = () => app.debugLogSince().filter((line) => line === '[Varlo UI] Pending file: null').length;
      await waitFor(() => starts() === 1, 'the page\'s start-up', 10000);
      const webProcess = descendants(app.pid).find((pid) => {
        try {
          return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
        } catch {
          return false;
        }
      });
      assert.ok(webProcess, 'no web process below the program');
      process.kill(webProcess, 'SIGKILL');
      await waitFor(() => starts() === 2, 'the page\'s start-up, again', 15000);
      const shot = join(REPO, 'tests', 'e2e', 'artifacts', 'page-process-restarted.png');
      await waitFor(async () => {
        await app.screenshot(shot);
        // The primary button of the empty screen, in the middle of the window.
        const [r, g, b] = execFileSync('convert', [shot, '-crop', '14x6+485+473', '-scale', '1x1!', '-depth', '8', 'rgb:-']);
        return Math.abs(r - 0x3b) < 12 && Math.abs(g - 0x82) < 12 && Math.abs(b - 0xf6) < 12;
      }, 'the empty screen on the screen again', 10000);
    } finally {
      await app.close();
    }
  });
});

describe('an end right after the first frame', () => {
  // --bench-startup quits as soon as the page reports its first frame, which is when the picture
  // library starts loading on a thread of its own; the end must wait for it, not run over it.
  test('exits with 0 every time, the picture library loading meanwhile', async () => {
    for (let run = 0; run < 8; run++) {
      const result = await runProgram(['--bench-startup'], { timeoutMs: 20000 });
      assert.equal(result.timedOut, false, `run ${run} did not end; stderr:\n${result.stderr}`);
      assert.match(result.stdout, /^\[Varlo\] Page shown in /m);
      assert.deepEqual([result.code, result.signal], [0, null], `run ${run}; stderr:\n${result.stderr}`);
    }
  });
});

describe('start-up without its core library', () => {
  // The executable alone in a folder of its own, beside nothing or beside a file that is no library.
  const rows = [
    { what: 'no core library beside the executable', core: null, report: /no libvarlo-viewer-core\.so beside / },
    { what: 'a core library that is no library', core: 'not a shared library\n', report: /libvarlo-viewer-core\.so: / },
  ];
  for (const { what, core, report } of rows) {
    test(`${what}: exit code 101 with the report`, async () => {
      const folder = mkdtempSync(join(tmpdir(), 'varlo-no-core-'));
      try {
        const binary = join(folder, 'varlo-viewer');
        copyFileSync(BINARY, binary);
        if (core !== null) writeFileSync(join(folder, 'libvarlo-viewer-core.so'), core);
        const run = await runProgram([], { binary, timeoutMs: 20000 });
        assert.equal(run.timedOut, false);
        assert.equal(run.code, 101, `exit ${run.code}; stderr:\n${run.stderr}`);
        assert.match(run.stderr, /^\[Varlo\] the program's core library cannot be loaded: /m);
        assert.match(run.stderr, report);
        assert.doesNotMatch(run.stdout, /Startup args/);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});

describe('hand-over of a file to the page', () => {
  test('a file named at start-up is pending until it is taken, once', async () => {
    // A name of this run's own: other runs on the machine write to the same debug log.
    const file = `/tmp/photos/pending "${process.pid}".jpg`;
    const app = await launch({ args: [file] });
    try {
      await pause(1500); // past the start-up hand-over
      // The page may have taken it already; then both answers are null.
      const first = await app.invoke('get_pending_file');
      assert.equal(await app.invoke('get_pending_file'), null);
      assert.ok(first === null || first === file, `first answer ${first}`);
      const naming = app.debugLogSince()
        .filter((l) => l.startsWith('[Varlo] get_pending_file called, returning: ') && l.includes(JSON.stringify(file)));
      assert.equal(naming.length, 1, app.debugLogSince().join('\n'));
      // Logged as a command-line file: the open-documents line is for files the system hands over.
      const kept = app.debugLogSince().filter((l) => l.endsWith(file));
      assert.ok(kept.includes(`[Varlo] Kept command-line file: ${file}`), kept.join('\n'));
      assert.ok(!kept.includes(`[Varlo] Stored pending file: ${file}`), kept.join('\n'));
    } finally {
      await app.close();
    }
  });
});
