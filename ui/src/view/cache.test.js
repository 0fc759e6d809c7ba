import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../native/channel.js';
import { plain, resetState } from '../shell/state.js';
import { convertedPathFor, initCacheFolder } from './cache.js';

const FOLDER = '/home/anna/.cache/com.varlo.viewer/heic-cache';

let calls;
function installShell({ cacheDirFails = false, exists = false, mkdirFails = false } = {}) {
  calls = [];
  setTransport({
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      if (cmd === 'plugin:path|resolve_directory') {
        if (cacheDirFails) throw new Error('no cache directory');
        return '/home/anna/.cache';
      }
      if (cmd === 'plugin:fs|exists') return exists;
      if (cmd === 'plugin:fs|mkdir') {
        if (mkdirFails) throw new Error('forbidden path');
        return null;
      }
      throw new Error(`unexpected command ${cmd}`);
    },
  });
}

beforeEach(() => {
  resetState();
  vi.restoreAllMocks();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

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
    const mkdir = calls.find(([cmd]) => cmd === 'plugin:fs|mkdir');
    expect(mkdir).toEqual(created ? ['plugin:fs|mkdir', { path: FOLDER, options: { recursive: true } }] : undefined);
    expect(console.error.mock.calls.map(([text]) => text)).toEqual(logged ? ['Error initializing cache directory:'] : []);
  });

  it('is set once for the life of the page', async () => {
    installShell();
    plain.cacheFolder = '/elsewhere';
    await initCacheFolder();
    expect(plain.cacheFolder).toBe('/elsewhere');
    expect(calls).toEqual([]);
  });

  it('names conversions by the absolute path hash', () => {
    plain.cacheFolder = FOLDER;
    expect(convertedPathFor('/tmp/a.heic')).toBe(`${FOLDER}/110168661.jpg`);
    expect(convertedPathFor('/p/25xzeky')).toBe(`${FOLDER}/2147483648.jpg`);
  });
});
