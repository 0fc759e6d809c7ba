import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../../tests/ui/fakeShell.js';
import { dispatchEvent } from '../native/channel.js';
import { deferred } from '../../../tests/ui/deferred.js';
import { resetState, state } from '../core/state.js';
import {
  CHECK_FAILED_TEXT,
  DOWNLOAD_FAILED_TEXT,
  NOT_CONFIGURED_TEXT,
  NO_UPDATE_TEXT,
  checkForUpdates,
  installUpdate,
  progressAfter,
} from './updates.js';

// The fake shell behind the real channel: the update service answers from the test's scripts, and
// the download sends its progress events as the native side does. Returns the commands' names as
// they are called.
function fakeShell({ checks = [], download = async () => {}, restart = async () => {} } = {}) {
  const calls = [];
  const pendingChecks = [...checks];
  installFakeShell({
    onCall: (cmd) => calls.push(cmd),
    answers: {
      'plugin:updater|check': () => {
        const answer = pendingChecks.shift();
        return typeof answer === 'function' ? answer() : answer;
      },
      'plugin:updater|download_and_install': () => download((payload) => dispatchEvent('updater-progress', payload)),
      'plugin:process|restart': () => restart(),
    },
  });
  return calls;
}

const update = { version: '1.11.0', notes: 'Faster thumbnails', pub_date: null };
// A failure as the native side rejects a call with it.
const failure = (text, code = 'failed') => JSON.stringify({ code, text });
const failing = (text, code) => () => Promise.reject(failure(text, code));

beforeEach(() => {
  resetState();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('checkForUpdates', () => {
  it.each([
    ['a newer version', update, { updateAvailable: true, availableVersion: '1.11.0', updateStatus: null }],
    ['nothing', null, { updateAvailable: false, availableVersion: '', updateStatus: NO_UPDATE_TEXT }],
    [
      'no endpoint configured',
      failing('updates are not configured: no update endpoint', 'not-configured'),
      { updateAvailable: false, updateStatus: NOT_CONFIGURED_TEXT },
    ],
    [
      'no public key configured',
      failing('updates are not configured: no update public key', 'not-configured'),
      { updateAvailable: false, updateStatus: NOT_CONFIGURED_TEXT },
    ],
    [
      'a failure whose text only reads like it',
      failing('updates are not configured: no update endpoint'),
      { updateAvailable: false, updateStatus: CHECK_FAILED_TEXT },
    ],
    [
      'an unreachable server',
      failing('cannot reach the update server: Connection refused'),
      { updateAvailable: false, updateStatus: CHECK_FAILED_TEXT },
    ],
    [
      'a broken manifest',
      failing('the update manifest is not a JSON object'),
      { updateAvailable: false, updateStatus: CHECK_FAILED_TEXT },
    ],
  ])('answered with %s sets the update state', async (_, answer, expected) => {
    fakeShell({ checks: [answer] });
    state.updateStatus = 'from before';
    await checkForUpdates();
    expect(state).toMatchObject(expected);
  });

  it('writes a failure to the console with its error', async () => {
    fakeShell({ checks: [failing('cannot reach the update server')] });
    await checkForUpdates();
    expect(console.error).toHaveBeenCalledWith('Error checking for updates:', expect.any(Error));
    expect(console.error.mock.calls[0][1].message).toBe('cannot reach the update server');
  });

  it('clears the status line while it asks', async () => {
    const answer = deferred();
    fakeShell({ checks: [() => answer.promise] });
    state.updateStatus = NO_UPDATE_TEXT;
    const check = checkForUpdates();
    expect(state.updateStatus).toBeNull();
    answer.resolve(null);
    await check;
    expect(state.updateStatus).toBe(NO_UPDATE_TEXT);
  });

  const answersNothing = (gate) => gate.resolve(null);
  const failsWith = (text, code) => (gate) => gate.reject(failure(text, code));

  it.each([
    ['the first fails after the second found nothing', failsWith('cannot reach'), answersNothing, CHECK_FAILED_TEXT],
    ['the first finds nothing after the second failed', answersNothing, failsWith('cannot reach'), NO_UPDATE_TEXT],
    [
      'the first is not configured after the second found nothing',
      failsWith('updates are not configured: no update endpoint', 'not-configured'),
      answersNothing,
      NOT_CONFIGURED_TEXT,
    ],
  ])('with two checks in flight the last answer decides: %s', async (_, settleFirst, settleSecond, status) => {
    const first = deferred();
    const second = deferred();
    fakeShell({ checks: [() => first.promise, () => second.promise] });
    const one = checkForUpdates();
    const two = checkForUpdates();
    settleSecond(second);
    await two;
    settleFirst(first);
    await one;
    expect(state.updateStatus).toBe(status);
    expect(state.updateAvailable).toBe(false);
  });

  it('keeps an update found by one of two checks offered', async () => {
    const first = deferred();
    const second = deferred();
    fakeShell({ checks: [() => first.promise, () => second.promise] });
    const one = checkForUpdates();
    const two = checkForUpdates();
    second.resolve(null);
    await two;
    first.resolve(update);
    await one;
    expect(state.updateAvailable).toBe(true);
    expect(state.availableVersion).toBe('1.11.0');
  });
});

describe('progressAfter', () => {
  // Each row: the events of one download and the percent shown after each (null: unchanged).
  it.each([
    [
      'half of 1,048,576 announced bytes',
      [
        { event: 'Started', data: { contentLength: 1048576 } },
        { event: 'Progress', data: { chunkLength: 262144 } },
        { event: 'Progress', data: { chunkLength: 262144 } },
      ],
      [0, 25, 50],
    ],
    [
      'no announced length',
      [
        { event: 'Started', data: {} },
        { event: 'Progress', data: { chunkLength: 4096 } },
        { event: 'Progress', data: { chunkLength: 4096 } },
        { event: 'Finished' },
      ],
      [null, null, null, 100],
    ],
    [
      'a zero length counts as none',
      [{ event: 'Started', data: { contentLength: 0 } }, { event: 'Progress', data: { chunkLength: 10 } }],
      [null, null],
    ],
    [
      'more bytes than announced',
      [
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 600 } },
        { event: 'Progress', data: { chunkLength: 600 } },
      ],
      [0, 60, 120],
    ],
    [
      'halves rounded up',
      [{ event: 'Started', data: { contentLength: 8 } }, { event: 'Progress', data: { chunkLength: 1 } }],
      [0, 13],
    ],
    [
      'a second start counts again',
      [
        { event: 'Started', data: { contentLength: 100 } },
        { event: 'Progress', data: { chunkLength: 40 } },
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 50 } },
      ],
      [0, 40, 0, 25],
    ],
    ['an unknown event', [{ event: 'Paused', data: {} }], [null]],
  ])('%s', (_, events, percents) => {
    let counters = { total: 0, received: 0 };
    const shown = events.map((event) => {
      const { percent, ...next } = progressAfter(counters, event);
      counters = next;
      return percent;
    });
    expect(shown).toEqual(percents);
  });
});

describe('installUpdate', () => {
  it('shows the progress of the download, then restarts', async () => {
    const seen = [];
    const calls = fakeShell({
      checks: [update],
      async download(emit) {
        seen.push([state.installingUpdate, state.updateProgress]);
        emit({ event: 'Started', data: { contentLength: 1048576 } });
        emit({ event: 'Progress', data: { chunkLength: 524288 } });
        seen.push([state.installingUpdate, state.updateProgress]);
        emit({ event: 'Progress', data: { chunkLength: 524288 } });
        emit({ event: 'Finished' });
        seen.push([state.installingUpdate, state.updateProgress]);
        return null;
      },
    });
    state.updateAvailable = true;
    state.updateProgress = 42;
    await installUpdate();
    expect(seen).toEqual([
      [true, 0],
      [true, 50],
      [true, 100],
    ]);
    expect(calls.filter((c) => c.startsWith('plugin:updater') || c.startsWith('plugin:process'))).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    expect(state.updateStatus).toBeNull();
  });

  it('leaves the bar at 0 without a length until the download has finished', async () => {
    const seen = [];
    fakeShell({
      checks: [update],
      async download(emit) {
        emit({ event: 'Started', data: {} });
        for (let i = 0; i < 3; i++) {
          emit({ event: 'Progress', data: { chunkLength: 65536 } });
          seen.push(state.updateProgress);
        }
        emit({ event: 'Finished' });
        seen.push(state.updateProgress);
      },
    });
    await installUpdate();
    expect(seen).toEqual([0, 0, 0, 100]);
  });

  it('does nothing more when the second check finds no update', async () => {
    const calls = fakeShell({ checks: [null] });
    state.updateAvailable = true;
    await installUpdate();
    expect(state).toMatchObject({ installingUpdate: false, updateStatus: null, updateAvailable: true });
    expect(calls).toEqual(['plugin:updater|check']);
  });

  it.each([
    ['the second check', { checks: [failing('cannot reach the update server')] }, []],
    [
      'the download or the signature check',
      { checks: [update], download: () => Promise.reject('the package does not match its signature') },
      ['plugin:updater|download_and_install'],
    ],
    [
      'the restart',
      { checks: [update], restart: () => Promise.reject('restart refused') },
      ['plugin:updater|download_and_install', 'plugin:process|restart'],
    ],
  ])('a failure of %s is reported and leaves the update offered', async (_, script, reached) => {
    const calls = fakeShell(script);
    state.updateAvailable = true;
    state.availableVersion = '1.11.0';
    await installUpdate();
    expect(state).toMatchObject({
      installingUpdate: false,
      updateStatus: DOWNLOAD_FAILED_TEXT,
      updateAvailable: true,
      availableVersion: '1.11.0',
    });
    expect(console.error).toHaveBeenCalledWith('Error downloading update:', expect.any(Error));
    expect(calls.filter((c) => c !== 'plugin:updater|check' && !c.startsWith('plugin:event'))).toEqual(reached);
  });

  it('never restarts after a failed install', async () => {
    const calls = fakeShell({ checks: [update], download: () => Promise.reject('the download was interrupted') });
    await installUpdate();
    expect(calls).not.toContain('plugin:process|restart');
  });

  it('can be tried again after a failure: the line clears and the download starts over', async () => {
    const attempts = [];
    fakeShell({
      checks: [update, update],
      async download(emit) {
        attempts.push(state.updateStatus);
        emit({ event: 'Started', data: { contentLength: 100 } });
        emit({ event: 'Progress', data: { chunkLength: 30 } });
        if (attempts.length === 1) throw 'the download was interrupted';
        emit({ event: 'Progress', data: { chunkLength: 70 } });
        emit({ event: 'Finished' });
      },
    });
    state.updateAvailable = true;
    await installUpdate();
    expect(state.updateStatus).toBe(DOWNLOAD_FAILED_TEXT);
    expect(state.updateProgress).toBe(30);

    const retry = installUpdate();
    expect(state).toMatchObject({ installingUpdate: true, updateProgress: 0, updateStatus: null });
    await retry;
    expect(attempts).toEqual([null, null]);
    expect(state.updateProgress).toBe(100);
    expect(state.updateStatus).toBeNull();
  });

  it('stops listening to progress once the download is over', async () => {
    const calls = fakeShell({ checks: [update] });
    await installUpdate();
    expect(calls.filter((c) => c.startsWith('plugin:event'))).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
  });
});
