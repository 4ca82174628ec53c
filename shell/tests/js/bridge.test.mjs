// The script the shell injects into its page, run against a stand-in of WebKit's message handler.
// It runs in a context of its own: its promises and errors are of that realm, so they are
// checked by shape, not by instanceof.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const source = readFileSync(new URL('../../js/bridge.js', import.meta.url), 'utf8');

// A fresh page with the bridge injected; posted holds the texts it sent.
function page(answer = async () => '') {
  const posted = [];
  const win = { webkit: { messageHandlers: { ipc: { postMessage: (text) => { posted.push(text); return answer(text); } } } } };
  win.top = win;
  vm.runInNewContext(source, { window: win, console });
  return { bridge: win.__QUORVANE__, posted };
}

test('arguments that cannot be sent reject the promise; nothing is posted', async () => {
  const cyclic = {};
  cyclic.self = cyclic;
  for (const args of [{ n: 1n }, cyclic, { deep: [{ big: 2n }] }]) {
    const { bridge, posted } = page();
    let call;
    assert.doesNotThrow(() => { call = bridge.invoke('app_dir', args); });
    assert.equal(typeof call?.then, 'function');
    await assert.rejects(call, (e) => e.name === 'TypeError');
    assert.deepEqual(posted, []);
  }
});

test('a message carries the key, the name and the arguments; the answer is parsed', async () => {
  const { bridge, posted } = page(async () => '{"b":1,"a":[2]}');
  assert.equal(JSON.stringify(await bridge.invoke('app_dir', { x: 'y' })), '{"b":1,"a":[2]}');
  assert.deepEqual(JSON.parse(posted[0]), { key: '@QV_BRIDGE_KEY@', cmd: 'app_dir', args: { x: 'y' } });
  const empty = page(async () => '');
  assert.equal(await empty.bridge.invoke('window.close'), undefined);
  assert.deepEqual(JSON.parse(empty.posted[0]).args, {});
});

test('a refusal of the shell rejects with its text', async () => {
  const { bridge } = page(async () => { throw new Error('command nope not found'); });
  await assert.rejects(bridge.invoke('nope', {}), /command nope not found/);
});

// Messages and answers over this many UTF-16 units cross in parts.
const PART = 4 << 20;

// The shell's side of the bridge as far as parts go: it puts the parts of a long message
// together, holds a long answer for the page to take, and routes whole messages to `handle`
// (name, args -> JSON text of the answer), recording them in the order it routed them.
function shell(handle) {
  const open = new Map();
  const held = new Map();
  let nextHeld = 1;
  const routed = [];
  const parts = [];
  const answer = async (text) => {
    let msg = JSON.parse(text);
    assert.equal(msg.key, '@QV_BRIDGE_KEY@');
    if (msg.cmd === 'bridge|part') {
      const { id, seq, text: piece, last } = msg.args;
      parts.push(piece.length);
      if (seq === 0) open.set(id, { text: '', next: 0 });
      const o = open.get(id);
      if (!o || o.next !== seq) throw new Error('part out of order');
      o.text += piece;
      o.next += 1;
      if (!last) return 'null';
      open.delete(id);
      msg = JSON.parse(o.text);
    }
    if (msg.cmd === 'bridge|take') {
      const h = held.get(msg.args.id);
      const piece = h.text.slice(h.at, h.at + PART);
      h.at += piece.length;
      if (h.at >= h.text.length) held.delete(msg.args.id);
      return piece;
    }
    routed.push(msg.cmd);
    const out = await handle(msg.cmd, msg.args);
    if (out.length <= PART) return out;
    held.set(nextHeld, { text: out, at: 0 });
    return `\u0001${nextHeld++}:${Math.ceil(out.length / PART)}`;
  };
  return { answer, routed, parts, held };
}

test('a long message goes in parts and reaches the shell whole, surrogate pairs kept whole', async () => {
  // An emoji straddles the first part's end: its halves would be lone surrogates there.
  const before = JSON.stringify({ key: '@QV_BRIDGE_KEY@', cmd: 'sm4_encrypt_string', args: { value: '' } }).length - 3;
  const value = 'a'.repeat(PART - 1 - before) + '😀' + '备份'.repeat(PART);
  const side = shell(async (cmd, args) => JSON.stringify(args.value.length));
  const { bridge, posted } = page(side.answer);
  assert.equal(await bridge.invoke('sm4_encrypt_string', { value, key: 'k' }), value.length);
  assert.deepEqual(side.routed, ['sm4_encrypt_string']);
  assert.ok(side.parts.length >= 3, `${side.parts.length} parts`);
  assert.ok(side.parts.every((n) => n <= PART));
  for (const text of posted) assert.ok(!/\\ud83d"|"text":"\\ude00/.test(text), 'a lone half of a surrogate pair was sent');
});

test('messages sent while a long one goes out reach the shell after it, in the order sent', async () => {
  const side = shell(async (cmd) => JSON.stringify(cmd));
  const { bridge } = page(side.answer);
  const big = 'x'.repeat(2 * PART + 5);
  const answers = await Promise.all([
    bridge.invoke('first', {}),
    bridge.invoke('long', { big }),
    bridge.invoke('after', {}),
    bridge.invoke('long again', { big }),
    bridge.invoke('last', {}),
  ]);
  assert.deepEqual(answers, ['first', 'long', 'after', 'long again', 'last']);
  assert.deepEqual(side.routed, ['first', 'long', 'after', 'long again', 'last']);
  // With nothing long under way, a short message goes at once, as before.
  const { bridge: alone, posted } = page(side.answer);
  const pending = alone.invoke('now', {});
  assert.equal(posted.length, 1);
  await pending;
});

test('a long answer is taken in parts and parsed whole', async () => {
  const records = Array.from({ length: 300 }, (_, i) => [`k${i}`, { text: '文'.repeat(30000), i }]);
  const side = shell(async () => JSON.stringify(records));
  const { bridge } = page(side.answer);
  const answer = await bridge.invoke('store|entries', {});
  assert.equal(JSON.stringify(answer), JSON.stringify(records));
  assert.equal(side.held.size, 0, 'every part was taken');
});

test('a refused part rejects its call, and the calls after it go on', async () => {
  const side = shell(async (cmd) => JSON.stringify(cmd));
  let refuse = true;
  const { bridge } = page(async (text) => {
    if (refuse && JSON.parse(text).cmd === 'bridge|part') {
      refuse = false;
      throw new Error('bridge message part is malformed');
    }
    return side.answer(text);
  });
  const long = bridge.invoke('long', { big: 'y'.repeat(PART + 1) });
  const after = bridge.invoke('after', {});
  await assert.rejects(long, /malformed/);
  assert.equal(await after, 'after');
});
