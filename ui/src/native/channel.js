// The page's one way to the native side: JSON commands, file bytes through the web process's file
// reader (or the binary route where there is none), and events.
//
// The transport is replaceable so that tests can run the page's modules against a fake shell.

const ORIGIN = 'varlo://localhost/';
const BINARY_ROUTE = `${ORIGIN}ipc/`;

/** A query string whose values survive any text: "+" and spaces are percent-encoded too. */
const queryOf = (params) =>
  Object.entries(params)
    .map(([name, value]) => `${name}=${encodeURIComponent(String(value))}`)
    .join('&');

/**
 * The Error a failed call rejects with. The native side rejects with the JSON of its failure,
 * { code, text }: the message is the text, for people, and `code` is what the page decides on
 * ("failed" when there is nothing to decide).
 */
export function errorFrom(reason) {
  const message = reason instanceof Error ? reason.message : typeof reason === 'string' ? reason : JSON.stringify(reason);
  let failure = null;
  try {
    failure = JSON.parse(message);
  } catch {
    // Not a failure of the native side (the web view's own refusal, say): its message as it stands.
  }
  if (typeof failure?.code === 'string' && typeof failure?.text === 'string') return Object.assign(new Error(failure.text), { code: failure.code });
  return reason instanceof Error ? reason : new Error(message);
}

// The native side gives the main frame, and no other, window.__varloChannel, through which every
// call goes.
function nativeChannel() {
  if (!window.__varloChannel) throw new Error('calls are accepted only from the main frame');
  return window.__varloChannel;
}

const webViewTransport = {
  invoke(cmd, args) {
    return nativeChannel().post(cmd, args);
  },
  async sendBinary(cmd, args, body, signal) {
    const url = `${BINARY_ROUTE}${encodeURIComponent(cmd)}?args=${encodeURIComponent(JSON.stringify(args))}`;
    const response = await nativeChannel().fetch(url, { method: 'POST', body: body ?? new Uint8Array(0), signal });
    if (!response.ok) throw new Error(await response.text());
    return new Uint8Array(await response.arrayBuffer());
  },
  async fetchImage(route, params, signal) {
    const response = await nativeChannel().fetch(`${ORIGIN}${route}?${queryOf(params)}`, { signal });
    if (!response.ok) throw new Error(await response.text());
    return { blob: await response.blob(), header: (name) => response.headers.get(name) };
  },
  // Installed by the native side in the application's main frame: read(path, maxBytes) reads the
  // file inside the page's own process, eight times faster than the binary route; readHead(path,
  // maxBytes) answers { bytes, size } with the whole file's size.
  fileReader: () => window.varloFiles,
};

let transport = webViewTransport;

/**
 * Tests install a fake transport: { invoke(cmd, args), sendBinary(cmd, args, body, signal),
 * fetchImage(route, params, signal) → { blob, header(name) } }, and optionally fileReader()
 * answering { read(path, maxBytes), readHead(path, maxBytes) }.
 */
export function setTransport(fake) {
  transport = fake ?? webViewTransport;
}

/** Calls a native command or a shell service; resolves to its JSON answer. */
export async function invoke(cmd, args = {}) {
  try {
    return await transport.invoke(cmd, args);
  } catch (reason) {
    throw errorFrom(reason);
  }
}

/**
 * A file's bytes, judged by the access policy like every read: through the file reader when the
 * page has it, else through the binary route. An aborted `signal` (the answer is no longer wanted)
 * stops the transfer, or drops what the reader brought, and rejects with its AbortError.
 */
export async function readFileBytes(path, { signal } = {}) {
  try {
    signal?.throwIfAborted();
    const reader = transport.fileReader?.();
    if (reader) {
      const bytes = await reader.read(path);
      signal?.throwIfAborted();
      return bytes;
    }
    return await transport.sendBinary('plugin:fs|read_file', { path }, null, signal);
  } catch (reason) {
    throw errorFrom(reason);
  }
}

/**
 * The first `maxBytes` of a file and the whole file's size: { bytes, size }. Without the file
 * reader, whose answer carries the size, the binary route brings the whole file (as `bytes`), so
 * that the size is known.
 */
export async function readFileHead(path, maxBytes, { signal } = {}) {
  try {
    signal?.throwIfAborted();
    const reader = transport.fileReader?.();
    if (!reader) {
      const bytes = await readFileBytes(path, { signal });
      return { bytes, size: bytes.length };
    }
    const head = await reader.readHead(path, maxBytes);
    signal?.throwIfAborted();
    return head;
  } catch (reason) {
    throw errorFrom(reason);
  }
}

/** Calls a service through the binary route with `bytes` as the request body. */
export async function invokeWithBody(cmd, args, bytes) {
  try {
    await transport.sendBinary(cmd, args, bytes);
  } catch (reason) {
    throw errorFrom(reason);
  }
}

/** One of the native image routes ("picture", "thumbnail"): { blob, header(name) }. */
export async function fetchImage(route, params, { signal } = {}) {
  try {
    return await transport.fetchImage(route, params, signal);
  } catch (reason) {
    throw errorFrom(reason);
  }
}

// Event delivery: the native side calls window.__varloDispatch(event, payload).
const listeners = new Map(); // id -> { event, handler }
let nextListenerId = 1;

export function dispatchEvent(event, payload) {
  for (const { event: name, handler } of [...listeners.values()]) {
    if (name !== event) continue;
    try {
      handler({ event, payload });
    } catch (error) {
      console.error('[Varlo UI] event handler failed:', error);
    }
  }
}

if (typeof window !== 'undefined') window.__varloDispatch = dispatchEvent;

/** Listens to a native event; resolves to a function that stops listening. */
export async function listen(event, handler) {
  const id = nextListenerId++;
  listeners.set(id, { event, handler });
  try {
    await invoke('plugin:event|listen', { event, handler: id });
  } catch (error) {
    listeners.delete(id);
    throw error;
  }
  return async () => {
    if (!listeners.delete(id)) return;
    await invoke('plugin:event|unlisten', { event, eventId: id });
  };
}
