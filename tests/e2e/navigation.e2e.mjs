// Moving through a folder, fullscreen, the slideshow and the toolbar, in the real window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, pause, waitFor } from './harness.mjs';

function makeFolder(home, count) {
  const folder = join(home, 'Pictures', 'trip');
  mkdirSync(folder, { recursive: true });
  const colours = ['red', 'green', 'blue', 'orange', 'purple'];
  for (let i = 0; i < count; i++) {
    execFileSync('convert', ['-size', `${200 + i * 20}x150`, `xc:${colours[i % colours.length]}`, join(folder, `img${i}.png`)]);
  }
  return folder;
}

// A fresh home holding a folder of `count` pictures, and the viewer started on picture `opened`.
function launchOnFolder(name, { count, opened = 0, locale }) {
  const home = join('/tmp', `varlo-${name}-${process.pid}`);
  mkdirSync(home, { recursive: true });
  const folder = makeFolder(home, count);
  return launch({ home, locale, args: [join(folder, `img${opened}.png`)] });
}

const viewerState = (app) =>
  app.exec(`const c = document.querySelector('.image-counter');
            return { counter: c && c.textContent.trim(), picture: document.querySelector('.image-wrapper img')?.naturalWidth ?? 0 };`);

test('previous and next buttons move through the folder and stop at its ends', async () => {
  const app = await launchOnFolder('nav', { count: 3 });
  try {
    await app.waitFor(async () => (await viewerState(app)).counter === '1 / 3', 'the first image', 10000);
    assert.equal(await app.exec('return document.querySelector(".nav-prev")'), null);
    await app.click('.nav-next');
    await app.waitFor(async () => (await viewerState(app)).picture === 220, 'the second picture');
    assert.equal((await viewerState(app)).counter, '2 / 3');
    await app.click('.nav-next');
    await app.waitFor(async () => (await viewerState(app)).picture === 240, 'the third picture');
    assert.equal(await app.exec('return document.querySelector(".nav-next")'), null, 'no next button on the last image');
    await app.click('.nav-prev');
    await app.waitFor(async () => (await viewerState(app)).counter === '2 / 3', 'back to the second');
  } finally {
    await app.close();
  }
});

test('fullscreen on and off changes the real window', async () => {
  const app = await launchOnFolder('fs', { count: 2, opened: 1 });
  try {
    await app.waitFor(async () => (await viewerState(app)).counter === '2 / 2', 'the image');
    assert.equal(app.windowState().fullscreen, false);
    await app.click('.toolbar-btn[title="Fullscreen (F)"]');
    await waitFor(() => app.windowState().fullscreen, 'the window to be fullscreen');
    await app.waitFor(() => app.exec('return document.querySelector(".toolbar-btn[title=\\"Fullscreen (F)\\"]").classList.contains("active")'), 'the button to show it');
    const { width, height } = app.windowState();
    assert.deepEqual([width, height], [1280, 800]);
    await app.click('.toolbar-btn[title="Fullscreen (F)"]');
    await waitFor(() => !app.windowState().fullscreen, 'the window to leave fullscreen');
  } finally {
    await app.close();
  }
});

test('a slideshow over three images advances, pauses, resumes and stops', async () => {
  const app = await launchOnFolder('show', { count: 3 });
  try {
    await app.waitFor(async () => (await viewerState(app)).counter === '1 / 3', 'the first image');
    await app.exec('localStorage.setItem("varlo-slideshowDelay", "1000")');
    await app.click('.toolbar-btn[title="Slideshow (S)"]');
    await app.waitFor(() => app.exec('return !!document.querySelector(".slideshow-overlay")'), 'the overlay');
    assert.equal(await app.text('.delay-text'), '3s');
    await app.click('.delay-shorter');
    await app.click('.delay-shorter');
    assert.equal(await app.text('.delay-text'), '1s');
    assert.equal(await app.exec('return localStorage.getItem("varlo-slideshowDelay")'), '1000');
    await app.waitFor(async () => (await viewerState(app)).counter === '2 / 3', 'the second slide', 6000);
    await app.click('.slideshow-btn[title="Pause (Space)"]');
    const paused = (await viewerState(app)).counter;
    await pause(2500);
    assert.equal((await viewerState(app)).counter, paused, 'no slide while paused');
    await app.click('.slideshow-btn[title="Resume (Space)"]');
    await app.waitFor(async () => (await viewerState(app)).counter !== paused, 'the next slide after resuming', 5000);
    await app.click('.slideshow-btn[title="Stop (Escape)"]');
    await app.waitFor(() => app.exec('return !document.querySelector(".slideshow-overlay")'), 'the overlay to go');
    const stopped = (await viewerState(app)).counter;
    await pause(2000);
    assert.equal((await viewerState(app)).counter, stopped);
  } finally {
    await app.close();
  }
});

for (const [locale, titles] of [
  ['en', ['Open image (Ctrl+O)', 'Zoom out (-)', 'Fit to window (A)', 'Slideshow (S)', 'Rotate right (R)']],
  ['fr', ['Ouvrir image (Ctrl+O)', 'Zoom - (-)', 'Ajuster à la fenêtre (A)', 'Diaporama (S)', 'Rotation droite (R)']],
]) {
  test(`toolbar titles read in ${locale}`, async () => {
    const app = await launchOnFolder(`titles-${locale}`, { count: 2, locale });
    try {
      await app.waitFor(() => app.exec('return !!document.querySelector(".toolbar")'), 'the toolbar', 10000);
      const shown = await app.exec('return [...document.querySelectorAll(".toolbar [title]")].map((b) => b.title)');
      for (const title of titles) assert.ok(shown.includes(title), `${title} in ${JSON.stringify(shown)}`);
      assert.match(await app.exec('return document.querySelector(".zoom-level").textContent'), /^\d+%$/);
    } finally {
      await app.close();
    }
  });
}
