import { afterEach, describe, expect, it } from 'vitest';
import { dispatchEvent, invoke, invokeBytes, invokeWithBody, listen, setTransport } from './channel.js';

afterEach(() => setTransport(null));

describe('invoke', () => {
  it('resolves to the answer and passes name and arguments through', async () => {
    const seen = [];
    setTransport({ invoke: async (cmd, args) => (seen.push([cmd, args]), { ok: 1 }) });
    await expect(invoke('get_pending_file')).resolves.toEqual({ ok: 1 });
    expect(seen).toEqual([['get_pending_file', {}]]);
  });

  it.each([
    ['an error text', 'Command x not found', 'Command x not found'],
    ['an Error', new Error('forbidden path: /etc'), 'forbidden path: /etc'],
    ['another value', { code: 7 }, '{"code":7}'],
  ])('fails with an Error carrying %s', async (_, reason, message) => {
    setTransport({ invoke: () => Promise.reject(reason) });
    const error = await invoke('log_debug', { message: 5 }).catch((e) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(message);
  });
});

describe('binary route', () => {
  it('answers bytes and sends a body', async () => {
    const sent = [];
    setTransport({
      sendBinary: async (cmd, args, body) => {
        sent.push([cmd, args, body]);
        return new Uint8Array([1, 2, 3]);
      },
    });
    expect(await invokeBytes('plugin:fs|read_file', { path: '/a' })).toEqual(new Uint8Array([1, 2, 3]));
    await invokeWithBody('plugin:fs|write_file', { path: '/b' }, new Uint8Array([9]));
    expect(sent).toEqual([
      ['plugin:fs|read_file', { path: '/a' }, null],
      ['plugin:fs|write_file', { path: '/b' }, new Uint8Array([9])],
    ]);
  });

  it('fails with the error text', async () => {
    setTransport({ sendBinary: () => Promise.reject(new Error('forbidden path: /x')) });
    await expect(invokeBytes('plugin:fs|read_file', { path: '/x' })).rejects.toThrow('forbidden path: /x');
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
