import { afterEach, describe, expect, it } from 'vitest';
import { dispatchEvent, invoke, invokeWithBody, listen, readFileBytes, readFileHead, setTransport } from './channel.js';

afterEach(() => setTransport(null));

describe('invoke', () => {
  it('resolves to the answer and passes name and arguments through', async () => {
    const seen = [];
    setTransport({ invoke: async (cmd, args) => (seen.push([cmd, args]), { ok: 1 }) });
    await expect(invoke('get_pending_file')).resolves.toEqual({ ok: 1 });
    expect(seen).toEqual([['get_pending_file', {}]]);
  });

  const failure = JSON.stringify({ code: 'not-configured', text: 'updates are not configured: no update endpoint' });
  it.each([
    ['a native failure', failure, 'updates are not configured: no update endpoint', 'not-configured'],
    ['a native failure in an Error', new Error(failure), 'updates are not configured: no update endpoint', 'not-configured'],
    ['an error text', 'Command x not found', 'Command x not found', undefined],
    ['an Error', new Error('forbidden path: /etc'), 'forbidden path: /etc', undefined],
    ['JSON that is no failure', '{"code":7,"text":"x"}', '{"code":7,"text":"x"}', undefined],
    ['another value', { code: 7 }, '{"code":7}', undefined],
  ])('fails with an Error carrying %s', async (_, reason, message, code) => {
    setTransport({ invoke: () => Promise.reject(reason) });
    const error = await invoke('log_debug', { message: 5 }).catch((e) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(message);
    expect(error.code).toBe(code);
  });
});

describe('file bytes', () => {
  // A transport that records where each read went: the binary route, or the file reader if given.
  function recording({ reader = false } = {}) {
    const seen = [];
    setTransport({
      sendBinary: async (cmd, args, body) => (seen.push(['route', cmd, args, body]), new Uint8Array([1, 2, 3])),
      fileReader: () =>
        reader
          ? {
              read: async (path, maxBytes) => (seen.push(['reader', path, maxBytes]), new Uint8Array([4])),
              readHead: async (path, maxBytes) => (seen.push(['head', path, maxBytes]), { bytes: new Uint8Array([5]), size: 900 }),
            }
          : undefined,
    });
    return seen;
  }

  it.each([
    ['the binary route without a file reader', false, [['route', 'plugin:fs|read_file', { path: '/a' }, null]]],
    ['the file reader when the page has it', true, [['reader', '/a', undefined]]],
  ])('reads through %s', async (_, reader, expected) => {
    const seen = recording({ reader });
    expect(await readFileBytes('/a')).toEqual(new Uint8Array(reader ? [4] : [1, 2, 3]));
    expect(seen).toEqual(expected);
  });

  it.each([
    ['the file reader, with the whole size', true, { bytes: new Uint8Array([5]), size: 900 }, [['head', '/a', 64]]],
    ['the whole file on the binary route, the only way it tells the size', false, { bytes: new Uint8Array([1, 2, 3]), size: 3 },
      [['route', 'plugin:fs|read_file', { path: '/a' }, null]]],
  ])('reads a head through %s', async (_, reader, head, expected) => {
    const seen = recording({ reader });
    expect(await readFileHead('/a', 64)).toEqual(head);
    expect(seen).toEqual(expected);
  });

  it('sends a body on the binary route', async () => {
    const seen = recording();
    await invokeWithBody('plugin:fs|write_file', { path: '/b' }, new Uint8Array([9]));
    expect(seen).toEqual([['route', 'plugin:fs|write_file', { path: '/b' }, new Uint8Array([9])]]);
  });

  it.each([
    ['the binary route', { sendBinary: () => Promise.reject(new Error('forbidden path: /x')) }],
    ['the file reader', { fileReader: () => ({ read: () => Promise.reject(new Error('forbidden path: /x')) }) }],
    ['the file reader, with a bare text', { fileReader: () => ({ read: () => Promise.reject('forbidden path: /x') }) }],
  ])('fails with the error text of %s', async (_, fake) => {
    setTransport(fake);
    const error = await readFileBytes('/x').catch((e) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe('forbidden path: /x');
  });

  it.each([
    ['before the read', true],
    ['while the file reader reads', false],
  ])('an aborted read rejects %s and hands back nothing', async (_, abortFirst) => {
    const controller = new AbortController();
    if (abortFirst) controller.abort();
    setTransport({
      fileReader: () => ({
        read: async () => {
          controller.abort();
          return new Uint8Array([4]);
        },
      }),
    });
    const error = await readFileBytes('/a', { signal: controller.signal }).catch((e) => e);
    expect(error.name).toBe('AbortError');
  });
});

describe('listen', () => {
  it('delivers events to their listeners until they stop listening', async () => {
    const calls = [];
    setTransport({ invoke: async (cmd, args) => (calls.push([cmd, args]), null) });
    const got = [];
    const stop = await listen('file-open', ({ payload }) => got.push(payload));
    dispatchEvent('file-open', '/a.jpg');
    dispatchEvent('other', '/b.jpg');
    await stop();
    dispatchEvent('file-open', '/c.jpg');
    await stop(); // a second stop asks nothing more
    expect(got).toEqual(['/a.jpg']);
    expect(calls.map(([cmd]) => cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
    expect(calls[0][1].event).toBe('file-open');
    expect(calls[1][1].eventId).toBe(calls[0][1].handler);
  });

  it('registers nothing when listening is refused', async () => {
    setTransport({ invoke: () => Promise.reject('Command plugin:event|listen not allowed by ACL') });
    const got = [];
    await expect(listen('file-open', (e) => got.push(e))).rejects.toThrow('not allowed by ACL');
    dispatchEvent('file-open', '/a.jpg');
    expect(got).toEqual([]);
  });

  it('a failing handler does not stop the others', async () => {
    setTransport({ invoke: async () => null });
    const got = [];
    const stopA = await listen('e', () => {
      throw new Error('handler bug');
    });
    const stopB = await listen('e', ({ payload }) => got.push(payload));
    const original = console.error;
    console.error = () => {};
    dispatchEvent('e', 1);
    console.error = original;
    expect(got).toEqual([1]);
    await stopA();
    await stopB();
  });
});
