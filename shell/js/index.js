// Page-side module of the shell. Pages import only this module (alias '@shell');
// it wraps the bridge that the shell injects into its own top frame.

import { fromBase64InPieces, toBase64 } from './base64.js';
import { plain } from './plain.js';

// For page code with long work of its own: back to the event loop, and loops in pieces.
export { inPieces, pause } from './pieces.js';

function bridge() {
  const ipc = globalThis.__QUORVANE__;
  if (!ipc) throw 'the shell bridge is not available in this page';
  return ipc;
}

function errorText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}


async function call(name, args = {}) {
  try {
    return await bridge().invoke(name, plain(args));
  } catch (e) {
    throw errorText(e);
  }
}

export function invoke(name, args = {}) {
  return call(name, args);
}

const service = (name, args) => call('shell|' + name, args);

export const path = {
  resourceDir: () => service('path.resourceDir'),
  resolveResource: (relative) => service('path.resolveResource', { path: relative }),
  documentDir: () => service('path.documentDir'),
  join: (...parts) => service('path.join', { parts }),
};

export const fs = {
  exists: (p) => service('fs.exists', { path: p }),
  readTextFile: (p) => service('fs.readTextFile', { path: p }),
  readFile: async (p) => fromBase64InPieces(await service('fs.readFile', { path: p })),
  writeTextFile: async (p, text) => {
    await service('fs.writeTextFile', { path: p, contents: String(text) });
  },
  writeFile: async (p, bytes) => {
    // Encoded at once: the message must go before any call made after this one.
    await service('fs.writeFile', { path: p, contents: toBase64(bytes) });
  },
};

export const dialog = {
  open: (options = {}) => service('dialog.open', options),
  save: (options = {}) => service('dialog.save', options),
  confirm: (message, options = {}) =>
    service('dialog.confirm', { ...(typeof options === 'string' ? { title: options } : options), message: String(message) }),
  message: async (message, options = {}) => {
    await service('dialog.message', { ...(typeof options === 'string' ? { title: options } : options), message: String(message) });
  },
};

export const process = {
  exit: async (code = 0) => {
    await service('process.exit', { code });
  },
};

export const opener = {
  open: async (pathOrUrl) => {
    await service('opener.open', { path: String(pathOrUrl) });
  },
};

export const os = {
  platform: () => service('os.platform'),
};

// Events from the shell arrive through the bridge; page-emitted events go
// through the shell, which hands them back to every listener.
export const event = {
  listen: async (name, handler) => {
    const id = bridge().listen(String(name), (payload) => handler({ event: name, payload }));
    return () => bridge().unlisten(String(name), id);
  },
  emit: async (name, payload) => {
    await service('event.emit', { event: String(name), payload: payload === undefined ? null : plain(payload) });
  },
};

const CLOSE_EVENT = 'shell://close-requested';
const closeHandlers = new Set();
let closeListener = null;

// One close request goes to every handler with one event; the window closes
// only when none of them called preventDefault.
async function onCloseEvent() {
  let prevented = false;
  const ev = {
    event: CLOSE_EVENT,
    preventDefault() { prevented = true; },
    isPreventDefault() { return prevented; },
  };
  for (const handler of [...closeHandlers]) {
    try {
      await handler(ev);
    } catch (e) {
      console.error(e);
    }
  }
  if (!prevented) await service('window.close');
}

export const appWindow = {
  title: () => service('window.title'),
  // The shell holds a close back only while this page has a handler registered.
  onCloseRequested: async (handler) => {
    const entry = (ev) => handler(ev);
    closeHandlers.add(entry);
    if (closeHandlers.size === 1) {
      closeListener = bridge().listen(CLOSE_EVENT, onCloseEvent);
      await service('window.closeHandlers', { delta: 1 });
    }
    return () => {
      if (!closeHandlers.delete(entry) || closeHandlers.size > 0) return;
      bridge().unlisten(CLOSE_EVENT, closeListener);
      closeListener = null;
      service('window.closeHandlers', { delta: -1 }).catch(() => {});
    };
  },
};

export function convertFileSrc(filePath) {
  return bridge().fileOrigin + '/' + encodeURIComponent(String(filePath));
}

export const http = {
  // -> { status, ok, headers, data }; data is parsed JSON ('json') or text.
  fetch: (url, options = {}) => {
    const { method = 'GET', headers = {}, timeout, responseType = 'json', body } = options;
    const args = { url: String(url), method: String(method).toUpperCase(), headers: plain(headers), responseType };
    if (timeout !== undefined && timeout !== null) args.timeout = Number(timeout);
    if (body !== undefined) {
      args.body = typeof body === 'string' ? body : JSON.stringify(plain(body));
      if (typeof body !== 'string' && !Object.keys(args.headers).some((h) => h.toLowerCase() === 'content-type')) {
        args.headers['Content-Type'] = 'application/json';
      }
    }
    return service('http.fetch', args);
  },
};

// Key-value store files in the application data directory.
export class Store {
  constructor(file) {
    this.path = file;
  }

  static async load(file) {
    await call('store|load', { path: String(file) });
    return new Store(String(file));
  }

  has(key) { return call('store|has', { path: this.path, key: String(key) }); }

  async get(key) {
    const r = await call('store|get', { path: this.path, key: String(key) });
    return r.found ? r.value : undefined;
  }

  async set(key, value) {
    await call('store|set', { path: this.path, key: String(key), value: value === undefined ? null : value });
  }

  async clear() { await call('store|clear', { path: this.path }); }

  // Brings back what the store held before it was cleared, unless a save came since.
  async undoClear() { await call('store|undo_clear', { path: this.path }); }

  entries() { return call('store|entries', { path: this.path }); }

  async save() { await call('store|save', { path: this.path }); }
}
