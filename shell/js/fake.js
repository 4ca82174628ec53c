// In-memory stand-in for '@shell' in UI tests:
//   const fake = createFakeShell({ files: { '/res/config.json': '{}' } });
//   vi.mock('@shell', () => fake);
// It has the exports of index.js plus handles to script and inspect it.

import { inPieces, pause } from './pieces.js';
import { plain } from './plain.js';

function clone(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}


function joinPaths(parts) {
  let out = '';
  for (const raw of parts) {
    const part = String(raw);
    if (part === '') continue;
    if (part.startsWith('/') || out === '') out = part;
    else out = out.endsWith('/') ? out + part : out + '/' + part;
  }
  return out;
}

const OPENABLE = /^(https?:\/\/.+|.+\.[pP][dD][fF])$/;

export function createFakeShell(options = {}) {
  const resourceDir = options.resourceDir ?? '/opt/quorvane';
  const documentDir = options.documentDir ?? '/home/user/Documents';
  const title = options.title ?? 'Quorvane客户端 2024';
  const platformName = options.platform ?? 'linux';

  const files = new Map(Object.entries(options.files ?? {}));
  const commands = new Map(Object.entries(options.commands ?? {}));
  const listeners = new Map(); // name -> Set of handlers
  const closeHandlers = new Set();
  const stores = new Map(); // file name -> Map key -> value
  const saved = new Map(); // file name -> entries at the last save
  const beforeClear = new Map(); // file name -> what a clear set aside, until a save
  for (const [name, entries] of Object.entries(options.stores ?? {})) {
    const m = new Map(Object.entries(entries));
    stores.set(name, m);
    saved.set(name, clone([...m]));
  }

  const answers = { open: [], save: [], confirm: [] };
  const shown = [];
  const dialogs = {
    // Queue an answer for the next dialog of that kind ('open', 'save', 'confirm').
    answer(kind, value) {
      if (!(kind in answers)) throw new Error('no dialog kind ' + kind);
      answers[kind].push(value);
    },
    shown,
  };
  const defaults = { open: null, save: null, confirm: false };
  const nextAnswer = (kind) => (answers[kind].length ? answers[kind].shift() : defaults[kind]);

  const routes = [];
  const httpFake = {
    requests: [],
    // respond(matcher, response): matcher is a string (exact URL), RegExp or function(url, req);
    // response is { status, headers, data } or a function(req) returning one (may throw to fail).
    respond(matcher, response) { routes.unshift({ matcher, response }); },
    // Forgets every route and recorded request.
    reset() {
      routes.length = 0;
      httpFake.requests.length = 0;
    },
  };

  const fake = {
    files,
    commands,
    dialogs,
    http: null,
    stores,
    saved,
    beforeClear,
    opened: [],
    emitted: [],
    exitCode: undefined,
    closed: false,
    async closeRequested() {
      let prevented = false;
      const ev = { event: 'shell://close-requested', preventDefault() { prevented = true; }, isPreventDefault: () => prevented };
      for (const h of [...closeHandlers]) await h(ev);
      if (!prevented) fake.closed = true;
      return !prevented;
    },
  };

  // Not services: the real helpers serve.
  fake.inPieces = inPieces;
  fake.pause = pause;

  fake.invoke = async (name, args = {}) => {
    const handler = commands.get(name);
    if (!handler) throw `command ${name} not found`;
    return handler(plain(args));
  };

  const needFile = (p) => {
    if (!files.has(p)) throw `failed to open file at path: ${p} with error: No such file or directory (os error 2)`;
    return files.get(p);
  };

  fake.path = {
    resourceDir: async () => resourceDir,
    resolveResource: async (rel) => joinPaths([resourceDir, rel]),
    documentDir: async () => documentDir,
    join: async (...parts) => joinPaths(parts),
  };

  fake.fs = {
    exists: async (p) => files.has(p),
    readTextFile: async (p) => {
      const v = needFile(p);
      return typeof v === 'string' ? v : new TextDecoder().decode(v);
    },
    readFile: async (p) => {
      const v = needFile(p);
      return typeof v === 'string' ? new TextEncoder().encode(v) : new Uint8Array(v);
    },
    writeTextFile: async (p, text) => { files.set(p, String(text)); },
    writeFile: async (p, bytes) => { files.set(p, new Uint8Array(bytes)); },
  };

  fake.dialog = {
    open: async (opts = {}) => { shown.push({ kind: 'open', options: opts }); return nextAnswer('open'); },
    save: async (opts = {}) => { shown.push({ kind: 'save', options: opts }); return nextAnswer('save'); },
    confirm: async (message, opts = {}) => {
      shown.push({ kind: 'confirm', message, options: typeof opts === 'string' ? { title: opts } : opts });
      return nextAnswer('confirm');
    },
    message: async (message, opts = {}) => {
      shown.push({ kind: 'message', message, options: typeof opts === 'string' ? { title: opts } : opts });
    },
  };

  fake.process = { exit: async (code = 0) => { fake.exitCode = code; } };

  fake.opener = {
    open: async (target) => {
      if (!OPENABLE.test(String(target))) throw `not allowed to open ${target}: only http(s) URLs and .pdf files`;
      fake.opened.push(String(target));
    },
  };

  fake.os = { platform: async () => platformName };

  fake.event = {
    listen: async (name, handler) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      const fn = (payload) => handler({ event: name, payload });
      listeners.get(name).add(fn);
      return () => listeners.get(name).delete(fn);
    },
    emit: async (name, payload) => {
      fake.emitted.push({ event: name, payload: clone(plain(payload)) ?? null });
      for (const fn of [...(listeners.get(name) ?? [])]) fn(clone(plain(payload)) ?? null);
    },
  };

  fake.appWindow = {
    title: async () => title,
    onCloseRequested: async (handler) => {
      closeHandlers.add(handler);
      return () => closeHandlers.delete(handler);
    },
  };

  fake.convertFileSrc = (p) => 'qvfile://localhost/' + encodeURIComponent(String(p));

  fake.http = {
    fetch: async (url, opts = {}) => {
      const req = { url: String(url), method: (opts.method ?? 'GET').toUpperCase(), headers: plain(opts.headers ?? {}), timeout: opts.timeout, responseType: opts.responseType ?? 'json', body: opts.body };
      httpFake.requests.push(req);
      const route = routes.find(({ matcher }) =>
        typeof matcher === 'string' ? matcher === req.url : matcher instanceof RegExp ? matcher.test(req.url) : matcher(req.url, req));
      if (!route) throw `error sending request for url (${req.url}): connection refused`;
      const r = typeof route.response === 'function' ? await route.response(req) : route.response;
      const status = r.status ?? 200;
      return { url: req.url, status, ok: status >= 200 && status < 300, headers: r.headers ?? {}, data: clone(r.data) };
    },
  };
  Object.assign(fake.http, { requests: httpFake.requests, respond: httpFake.respond, reset: httpFake.reset });

  class Store {
    constructor(file) { this.path = file; }
    static async load(file) {
      if (!stores.has(file)) stores.set(file, new Map());
      return new Store(file);
    }
    get map() { return stores.get(this.path); }
    async has(key) { return this.map.has(String(key)); }
    async get(key) { return clone(this.map.get(String(key))); }
    async set(key, value) { this.map.set(String(key), clone(plain(value)) ?? null); }
    async clear() {
      if (!beforeClear.has(this.path)) beforeClear.set(this.path, this.map);
      stores.set(this.path, new Map());
    }
    async undoClear() {
      if (!beforeClear.has(this.path)) return;
      stores.set(this.path, beforeClear.get(this.path));
      beforeClear.delete(this.path);
    }
    async entries() { return clone([...this.map]); }
    async save() {
      saved.set(this.path, clone([...this.map]));
      beforeClear.delete(this.path);
    }
  }
  fake.Store = Store;

  return fake;
}
