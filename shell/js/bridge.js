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
      resolve(send(JSON.stringify({ key: key, cmd: String(cmd), args: args === undefined ? {} : args })));
    })
      .then(receive)
      .then((answer) => (answer === undefined || answer === '' ? undefined : JSON.parse(answer)));
  }

  // A message or an answer longer than this (UTF-16 units here, bytes in the shell) crosses
  // in parts, so that neither side copies tens of megabytes in one go and what else is due
  // (a frame, an input) comes in between.
  const PART = 4 << 20;
  let nextPart = 1;
  // The last message still going out in parts: the ones after it wait for its last part,
  // so that the shell takes every message in the order it was sent.
  let tail = null;

  function bridgeMessage(cmd, args) {
    return handler.postMessage(JSON.stringify({ key: key, cmd: cmd, args: args }));
  }

  function send(text) {
    if (tail === null && text.length <= PART) return handler.postMessage(text);
    const sent = (tail || Promise.resolve()).then(() =>
      text.length <= PART ? { answer: handler.postMessage(text) } : sendInParts(text));
    const done = sent.then(() => {}, () => {});
    tail = done;
    done.then(() => {
      if (tail === done) tail = null;
    });
    return sent.then((s) => s.answer);
  }

  // Resolves once the last part is out, with the promise of the whole message's answer.
  // Two parts are on the way at most: the shell reads one while the page makes the next.
  async function sendInParts(text) {
    const id = nextPart++;
    const sent = [];
    for (let at = 0, seq = 0; ; seq++) {
      let end = Math.min(text.length, at + PART);
      // Not between the halves of a surrogate pair: each part is a text of its own.
      if (end < text.length && (text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end -= 1;
      const last = end === text.length;
      const answer = bridgeMessage('bridge|part', { id: id, seq: seq, text: text.slice(at, end), last: last });
      if (last) return { answer: Promise.all([...sent, answer]).then((answers) => answers[seq]) };
      sent.push(answer);
      answer.catch(() => {}); // a refusal reaches the caller through the last part's answer
      if (seq > 0) await sent[seq - 1];
      at = end;
    }
  }

  // An answer held in parts comes as "\u0001{id}:{parts}"; the parts are taken two at a
  // time, as they are sent.
  async function receive(answer) {
    if (typeof answer !== 'string' || answer.charCodeAt(0) !== 1) return answer;
    const [id, count] = answer.slice(1).split(':').map(Number);
    const parts = [];
    for (let i = 0; i < count; i++) {
      parts.push(bridgeMessage('bridge|take', { id: id }));
      parts[i].catch(() => {}); // answered below, with the others
      if (i > 0) await parts[i - 1];
    }
    return (await Promise.all(parts)).join('');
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
