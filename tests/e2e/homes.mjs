// Launches in homes that a test prepares itself: a temporary home removed afterwards, and the
// program started in a given home and closed whatever the test's outcome.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './harness.mjs';

/** Runs `body` with the program started in `home` (English texts) and closes it afterwards. */
export async function withApp(home, options, body) {
  const app = await launch({ locale: 'en', env: { LANGUAGE: 'en' }, home, ...options });
  try {
    return await body(app);
  } finally {
    await app.close();
  }
}

/** Runs `body` with a new empty folder (named after `prefix`) and removes it afterwards. */
export async function withTemporaryHome(prefix, body) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  try {
    return await body(home);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}
