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
