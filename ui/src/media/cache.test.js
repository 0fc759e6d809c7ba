import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { plain, resetState } from '../core/state.js';
import { convertedPathFor, initCacheFolder } from './cache.js';

const FOLDER = '/home/anna/.cache/com.varlo.viewer/heic-cache';

let fake;
function installShell({ cacheDirFails = false, exists = false, mkdirFails = false } = {}) {
  fake = installFakeShell({
    folders: exists ? { [FOLDER]: [] } : {},
    failing: {
      ...(cacheDirFails && { 'plugin:path|resolve_directory': 'no cache directory' }),
      ...(mkdirFails && { 'plugin:fs|mkdir': 'forbidden path' }),
    },
    answers: { 'plugin:path|resolve_directory': () => '/home/anna/.cache' },
  });
}

beforeEach(() => {
  resetState();
  vi.restoreAllMocks();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(removeFakeShell);

describe('the cache folder', () => {
  it.each([
    ['missing: created with its parents', {}, FOLDER, true, false],
    ['present: left as it is', { exists: true }, FOLDER, false, false],
    ['not creatable: still set, the error logged', { mkdirFails: true }, FOLDER, true, true],
    ['without a cache directory: unset, the error logged', { cacheDirFails: true }, null, false, true],
  ])('%s', async (_, shell, folder, created, logged) => {
    installShell(shell);
    await initCacheFolder();
    expect(plain.cacheFolder).toBe(folder);
    const mkdir = fake.callsOf('plugin:fs|mkdir')[0];
    expect(mkdir).toEqual(created ? { cmd: 'plugin:fs|mkdir', args: { path: FOLDER, options: { recursive: true } } } : undefined);
    expect(console.error.mock.calls.map(([text]) => text)).toEqual(logged ? ['Error initializing cache directory:'] : []);
  });

  it('is set once for the life of the page', async () => {
    installShell();
    plain.cacheFolder = '/elsewhere';
    await initCacheFolder();
    expect(plain.cacheFolder).toBe('/elsewhere');
    expect(fake.calls).toEqual([]);
  });

  it('names conversions by the cache version and the absolute path hash', () => {
    plain.cacheFolder = FOLDER;
    expect(convertedPathFor('/tmp/a.heic')).toBe(`${FOLDER}/conversion_v2_110168661.jpg`);
    expect(convertedPathFor('/p/25xzeky')).toBe(`${FOLDER}/conversion_v2_2147483648.jpg`);
  });
});
