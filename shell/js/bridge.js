// Injected by the shell at document start into its own top frame only.
// The shell replaces the key placeholder with this run's key; messages without
// it are refused, so frames and pages the shell did not load cannot call in.
(function () {
  'use strict';
  if (window !== window.top || window.__QUORVANE__) return;
  const key = '@QV_BRIDGE_KEY@';
  // Local-file URLs of this run: the shell serves only URLs of this origin.
  const fileOrigin = '@QV_FILE_ORIGIN@';
  const handler = window.webkit.messageHandlers.ipc;
  const listeners = new Map(); // event name -> Map(id -> handler)
  let nextId = 1;

  // Messages and answers cross as JSON text: structured values lose their
  // member order on the way between the processes. Arguments that cannot be
  // sent (a cycle, a BigInt) reject the promise, as any refusal does.
  function invoke(cmd, args) {
    return new Promise((resolve) => {
      const text = JSON.stringify({ key: key, cmd: String(cmd), args: args === undefined ? {} : args });
      resolve(handler.postMessage(text));
    }).then((answer) => (answer === undefined || answer === '' ? undefined : JSON.parse(answer)));
  }

  function listen(name, fn) {
    const id = nextId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, fn);
    return id;
  }

  function unlisten(name, id) {
    const m = listeners.get(name);
    if (m) m.delete(id);
  }

  // Called by the shell with an event name and its JSON payload.
  function dispatch(name, payload) {
    const m = listeners.get(name);
    if (!m) return 0;
    for (const fn of Array.from(m.values())) {
      try {
        const r = fn(payload);
        if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
      } catch (e) {
        console.error(e);
      }
    }
    return m.size;
  }

  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, dispatch: dispatch, fileOrigin: fileOrigin }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
