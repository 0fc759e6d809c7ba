// The page shell in the real window: the empty screen in the machine's language, the set-as-default
// help, a chosen language kept across a restart, and the pending file of the command line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './harness.mjs';

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), 'artifacts');

const SCREENS = {
  fr: {
    intro: 'Ouvrez une image ou un dossier pour commencer',
    buttons: ['Ouvrir une image', 'Ouvrir un dossier'],
    hints: ['Ctrl + O Ouvrir', '← → Navigation', '+ - Zoom', 'F Plein écran'],
    links: ['Paramètres', 'Définir comme application par défaut'],
    helpTitle: 'Définir Varlo Viewer par défaut',
    understood: 'Compris',
  },
  en: {
    intro: 'Open an image or folder to get started',
    buttons: ['Open an image', 'Open a folder'],
    hints: ['Ctrl + O Open', '← → Navigation', '+ - Zoom', 'F Fullscreen'],
    links: ['Settings', 'Set as default application'],
    helpTitle: 'Set Varlo Viewer as default',
    understood: 'Got it',
  },
};

// What the empty screen shows, read from the page.
const READ_EMPTY_SCREEN = `
  const screen = document.querySelector('.empty-state');
  if (!screen) return null;
  const texts = (css) => [...screen.querySelectorAll(css)].map((e) => e.innerText.replace(/\\s+/g, ' ').trim());
  const logo = screen.querySelector('img');
  return {
    logo: logo && { src: logo.getAttribute('src'), alt: logo.alt, loaded: logo.complete && logo.naturalWidth,
                    width: logo.getBoundingClientRect().width, height: logo.getBoundingClientRect().height },
    heading: texts('h2')[0],
    version: texts('.empty-version')[0],
    intro: texts('.empty-intro')[0],
    buttons: texts('.empty-actions button'),
    hints: texts('.shortcut'),
    links: texts('.empty-links button'),
  };`;

/** A real mouse click at a point of the window's viewport (WebDriver pointer actions). */
async function clickAtViewport(app, x, y) {
  const path = `/session/${app.sessionId}/actions`;
  await app.wd('POST', path, {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x, y },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await app.wd('DELETE', path);
}

async function emptyScreen(app) {
  return app.waitFor(async () => {
    const screen = await app.exec(READ_EMPTY_SCREEN);
    return screen && screen.version !== 'v' ? screen : null;
  }, 'the empty screen with its version', 10000);
}

for (const language of ['fr', 'en']) {
  test(`started without arguments, the empty screen speaks the machine's language (${language})`, async () => {
    const app = await launch({ locale: language });
    try {
      const screen = await emptyScreen(app);
      const expected = SCREENS[language];
      assert.deepEqual(screen, {
        logo: { src: '/logo.png', alt: 'Varlo Viewer', loaded: 240, width: 120, height: 120 },
        heading: 'Varlo Viewer',
        version: 'v1.10.0',
        intro: expected.intro,
        buttons: expected.buttons,
        hints: expected.hints,
        links: expected.links,
      });
      if (language === 'en') {
        mkdirSync(ARTIFACTS, { recursive: true });
        await app.screenshot(join(ARTIFACTS, 'empty-screen.png'));
      }
    } finally {
      await app.close();
    }
  });
}

test('the set-as-default help opens from its link and closes by its button and by its backdrop', async () => {
  const app = await launch({ locale: 'en' });
  try {
    await emptyScreen(app);
    const helpShown = () => app.exec(`return !!document.querySelector('.modal-overlay .modal')`);
    const openHelp = async () => {
      await app.click('.empty-links .set-default-link');
      await app.waitFor(helpShown, 'the set-as-default help', 5000);
    };
    const closed = async () => !(await helpShown());

    await openHelp();
    const help = await app.exec(`
      const modal = document.querySelector('.modal-overlay .modal');
      return {
        title: modal.querySelector('h3').innerText,
        steps: [...modal.querySelectorAll('li')].map((li) => li.querySelectorAll('strong').length),
        button: modal.querySelector('.modal-actions button').innerText,
      };`);
    assert.equal(help.title, SCREENS.en.helpTitle);
    assert.equal(help.button, SCREENS.en.understood);
    assert.equal(help.steps.length, 5);
    assert.ok(help.steps.slice(0, 4).every((strong) => strong > 0), 'steps 1 to 4 hold bold segments');
    mkdirSync(ARTIFACTS, { recursive: true });
    await app.screenshot(join(ARTIFACTS, 'set-default-help.png'));

    // A click inside the dialog leaves it open.
    await app.click('.modal-overlay .modal h3');
    assert.equal(await helpShown(), true);

    await app.click('.modal-overlay .modal-actions button');
    await app.waitFor(closed, 'the help closed by its button', 5000);

    await openHelp();
    await clickAtViewport(app, 10, 10);
    await app.waitFor(closed, 'the help closed by its backdrop', 5000);
  } finally {
    await app.close();
  }
});

test('a chosen language is kept across a restart', async () => {
  const first = await launch({ locale: 'en', keepHome: true });
  const { home } = first;
  try {
    try {
      assert.equal((await emptyScreen(first)).intro, SCREENS.en.intro);
      await first.click('.empty-links .settings-link');
      await first.waitFor(() => first.exec(`return !!document.querySelector('.settings-modal')`), 'the settings dialog', 5000);
      const marked = await first.exec(`
        const button = [...document.querySelectorAll('.settings-modal button')].find((b) => b.innerText.trim() === 'Français');
        button?.setAttribute('data-e2e-french', '');
        return !!button;`);
      assert.ok(marked, 'the settings dialog has a "Français" button');
      await first.click('[data-e2e-french]');
      await first.waitFor(
        async () => (await first.exec(READ_EMPTY_SCREEN))?.intro === SCREENS.fr.intro,
        'the empty screen in French',
        5000,
      );
    } finally {
      await first.close();
    }

    const second = await launch({ locale: 'en', home });
    try {
      assert.equal((await emptyScreen(second)).intro, SCREENS.fr.intro);
    } finally {
      await second.close();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('an image named on the command line is the pending file, opened once', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'varlo-pending-'));
  try {
    const image = join(folder, 'red dot.png');
    execFileSync('convert', ['-size', '16x12', 'xc:red', image]);
    const app = await launch({ args: [image], locale: 'en' });
    try {
      // Other programs may write to the same debug log: look only at lines naming this image.
      const linesWith = (text) => app.debugLogSince().filter((line) => line.includes(text));
      await app.waitFor(() => linesWith(`Loading folder for: ${image}`).length, 'the pending file opened', 10000);
      assert.deepEqual(linesWith(`Pending file: ${image}`), [`[Varlo UI] Pending file: ${image}`]);
      assert.deepEqual(linesWith(`Loading folder for: ${image}`), [`[Varlo UI] Loading folder for: ${image}`]);
    } finally {
      await app.close();
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
