import { describe, expect, it } from 'vitest';
import { serveRequests, workerClient } from './workerClient.js';

/** A worker whose side runs `handle` in this thread, answering in the order `release` says. */
function fakeWorkers(handle) {
  const made = [];
  const make = () => {
    const scope = { postMessage: (data) => worker.onmessage({ data }) };
    serveRequests(scope, handle);
    const worker = {
      terminated: false,
      postMessage: (message) => scope.onmessage({ data: message }),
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
