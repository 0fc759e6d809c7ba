import { describe, expect, it } from 'vitest';
import { serveRequests, workerClient } from './workerClient.js';

/** A worker whose side runs `handle` in this thread, answering in the order `release` says. */
function fakeWorkers(handle, { held = new Set() } = {}) {
  const made = [];
  const make = () => {
    const scope = { postMessage: (data) => worker.onmessage({ data }) };
    serveRequests(scope, handle);
    const worker = {
      terminated: false,
      transfers: [],
      // Buffers in `held` cannot be handed over, as the web view refuses memory held natively.
      postMessage(message, transfer = []) {
        if (transfer.some((buffer) => held.has(buffer))) throw new TypeError('Cannot transfer an ArrayBuffer');
        this.transfers.push(transfer);
        scope.onmessage({ data: message });
      },
      terminate() {
        this.terminated = true;
      },
    };
    made.push(worker);
    return worker;
  };
  return { made, make };
}

describe('the worker client', () => {
  it('matches answers to requests when they come back out of order', async () => {
    const held = new Map();
    const { made, make } = fakeWorkers(({ n }) => new Promise((resolve) => held.set(n, () => resolve(n * 10))));
    const request = workerClient(make);
    const answers = [request({ n: 1 }), request({ n: 2 }), request({ n: 3 })];
    for (const n of [3, 1, 2]) held.get(n)();
    expect(await Promise.all(answers)).toEqual([10, 20, 30]);
    expect(made).toHaveLength(1);
  });

  it('passes the worker side error text on as an Error', async () => {
    const { make } = fakeWorkers(() => {
      throw new Error('No image found in the HEIF file');
    });
    await expect(workerClient(make)({})).rejects.toThrow('No image found in the HEIF file');
  });

  it('keeps the name of the worker side\'s error, which tells a refusal from a failure', async () => {
    const { make } = fakeWorkers(() => {
      throw Object.assign(new Error('the picture measures 20000 x 20000 pixels'), { name: 'PixelLimitError' });
    });
    await expect(workerClient(make)({})).rejects.toMatchObject({ name: 'PixelLimitError', message: 'the picture measures 20000 x 20000 pixels' });
  });

  it('copies bytes that cannot be handed over instead of failing', async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    const free = new Uint8Array([4]);
    const { made, make } = fakeWorkers(({ bytes: got }) => [...got], { held: new Set([bytes.buffer]) });
    const request = workerClient(make);
    expect(await request({ bytes }, [bytes.buffer])).toEqual([1, 2, 3]);
    expect(await request({ bytes: free }, [free.buffer])).toEqual([4]);
    expect(made[0].transfers).toEqual([[], [free.buffer]]);
  });

  it('fails the waiting requests of a worker that dies and starts a new one for the next', async () => {
    const { made, make } = fakeWorkers(() => new Promise(() => {}));
    const request = workerClient(make);
    const waiting = request({});
    made[0].onerror({ message: 'Script error' });
    await expect(waiting).rejects.toThrow('Script error');
    expect(made[0].terminated).toBe(true);
    request({});
    expect(made).toHaveLength(2);
  });
});
