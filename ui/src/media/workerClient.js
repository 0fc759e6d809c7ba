// Request and answer over one long-lived web worker, made on first use.
//
// Each request gets an id; the worker answers { id, result } or { id, error, name }. A worker that fails
// to start or dies fails every request still waiting, and the next request makes a new one.
import { errorText } from '../core/errors.js';

export function workerClient(makeWorker) {
  let worker = null;
  let nextId = 1;
  const waiting = new Map(); // id -> { resolve, reject }

  function failAll(error) {
    for (const { reject } of waiting.values()) reject(error);
    waiting.clear();
    worker?.terminate();
    worker = null;
  }

  function started() {
    if (worker) return worker;
    worker = makeWorker();
    worker.onmessage = ({ data }) => {
      const request = waiting.get(data.id);
      if (!request) return;
      waiting.delete(data.id);
      if ('error' in data) request.reject(Object.assign(new Error(data.error), data.name ? { name: data.name } : {}));
      else request.resolve(data.result);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      failAll(new Error(event.message || 'The worker failed'));
    };
    return worker;
  }

  /**
   * Posts `message` (handing `transfer` over) and resolves to the worker's result. Buffers that
   * cannot be handed over, such as the file reader's bytes (their memory is held by the native
   * side), are copied instead.
   */
  return function request(message, transfer = []) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      const post = (list) => started().postMessage({ ...message, id }, list);
      try {
        try {
          post(transfer);
        } catch (error) {
          if (!transfer.length) throw error;
          post([]); // nothing was handed over: the check comes before any buffer is detached
        }
      } catch (error) {
        waiting.delete(id);
        reject(error);
      }
    });
  };
}

/**
 * The worker side: answers each request with `handle(message)`'s result, or its error's text and
 * name (which tells a refusal from a failure).
 */
export function serveRequests(scope, handle) {
  scope.onmessage = async ({ data }) => {
    try {
      scope.postMessage({ id: data.id, result: await handle(data) });
    } catch (error) {
      scope.postMessage({ id: data.id, error: errorText(error), name: error instanceof Error ? error.name : undefined });
    }
  };
}
