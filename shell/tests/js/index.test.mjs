// The page-side module against a recording stand-in of the injected bridge.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

const calls = [];
const listeners = new Map();
let answer = async () => null;

globalThis.__QUORVANE__ = {
  invoke: async (cmd, args) => {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
    return answer(cmd, args);
  },
  listen(name, fn) {
    const id = Math.random();
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, fn);
    return id;
  },
  unlisten(name, id) {
    listeners.get(name)?.delete(id);
  },
  fileOrigin: 'qvfile://0f1e2d3c4b5a69788796a5b4c3d2e1f0',
};
const fire = async (name, payload) => {
  for (const fn of [...(listeners.get(name)?.values() ?? [])]) await fn(payload);
};

const shell = await import('../../js/index.js');

beforeEach(() => {
  calls.length = 0;
  answer = async () => null;
});

test('invoke sends maps as plain objects, nested too, and drops undefined members', async () => {
  await shell.invoke('upload_file', { url: 'http://x/', headers: new Map([['client-id', 'h'], ['n', new Map([['a', 1]])]]), skip: undefined });
  assert.deepEqual(calls[0], { cmd: 'upload_file', args: { url: 'http://x/', headers: { 'client-id': 'h', n: { a: 1 } } } });
});

test('rejections carry the error text as a string', async () => {
  answer = async () => { throw new Error('command nope not found'); };
  await assert.rejects(shell.invoke('nope'), (e) => e === 'command nope not found');
  answer = async () => { throw 'plain text'; };
  await assert.rejects(shell.fs.exists('/x'), (e) => e === 'plain text');
});

test('bytes cross as base64 both ways', async () => {
  const bytes = new Uint8Array(70000).map((_, i) => (i * 7) & 255);
  await shell.fs.writeFile('/tmp/a.bak', bytes);
  assert.equal(calls[0].cmd, 'shell|fs.writeFile');
  assert.equal(Buffer.from(calls[0].args.contents, 'base64').compare(Buffer.from(bytes)), 0);
  answer = async () => Buffer.from([0, 255, 1]).toString('base64');
  const back = await shell.fs.readFile('/tmp/a.bak');
  assert.ok(back instanceof Uint8Array);
  assert.deepEqual([...back], [0, 255, 1]);
});

test('a file of several pieces crosses whole; reading it, the page runs between the pieces', async () => {
  const bytes = new Uint8Array((7 << 20) + 2).map((_, i) => (i * 2654435761) >>> 24);
  await shell.fs.writeFile('/tmp/big.bak', bytes);
  const text = calls[0].args.contents;
  assert.equal(Buffer.from(text, 'base64').compare(Buffer.from(bytes)), 0);

  answer = async () => text;
  const order = [];
  setTimeout(() => order.push('timer'), 0);
  const back = await shell.fs.readFile('/tmp/big.bak');
  order.push('read');
  assert.deepEqual(order, ['timer', 'read']);
  assert.equal(Buffer.from(back).compare(Buffer.from(bytes)), 0);
});

test('a file write goes out before the calls made after it', async () => {
  const written = shell.fs.writeFile('/tmp/a.bin', new Uint8Array(5 << 20));
  const exists = shell.fs.exists('/tmp/a.bin');
  await Promise.all([written, exists]);
  assert.deepEqual(calls.map((c) => c.cmd), ['shell|fs.writeFile', 'shell|fs.exists']);
});

test('inPieces steps through the ranges in order, pausing only between two', async () => {
  const seen = [];
  await shell.inPieces(10, (from, to) => seen.push([from, to]), 4);
  assert.deepEqual(seen, [[0, 4], [4, 8], [8, 10]]);
  seen.length = 0;
  await shell.inPieces(0, (from, to) => seen.push([from, to]), 4);
  assert.deepEqual(seen, []);
  // One piece: done without going back to the event loop.
  const order = [];
  const timer = new Promise((resolve) => setTimeout(() => resolve(order.push('timer')), 0));
  await shell.inPieces(3, () => order.push('step'), 4);
  order.push('done');
  assert.deepEqual(order, ['step', 'done']);
  await timer;
  assert.deepEqual(order, ['step', 'done', 'timer']);
  // A step that throws ends it there.
  seen.length = 0;
  await assert.rejects(shell.inPieces(12, (from) => { seen.push(from); if (from === 4) throw new Error('bad'); }, 4), /bad/);
  assert.deepEqual(seen, [0, 4]);
});

test('service names and arguments', async () => {
  await shell.path.join('/a', 'b.pdf');
  await shell.path.resolveResource('config.json');
  await shell.dialog.confirm('确定要退出程序？', { title: 'T', kind: 'warning', okLabel: '确定', cancelLabel: '取消' });
  await shell.dialog.save({ defaultPath: 'x.bak', filters: [{ name: '备份', extensions: ['bak'] }] });
  await shell.process.exit(0);
  await shell.opener.open('/a/b.pdf');
  assert.deepEqual(calls.map((c) => c.cmd), ['shell|path.join', 'shell|path.resolveResource', 'shell|dialog.confirm',
    'shell|dialog.save', 'shell|process.exit', 'shell|opener.open']);
  assert.deepEqual(calls[0].args, { parts: ['/a', 'b.pdf'] });
  assert.deepEqual(calls[2].args, { title: 'T', kind: 'warning', okLabel: '确定', cancelLabel: '取消', message: '确定要退出程序？' });
  assert.deepEqual(calls[4].args, { code: 0 });
});

test('the store remembers its file and answers undefined for a missing key', async () => {
  const store = await shell.Store.load('resumes.store');
  answer = async (cmd) => (cmd === 'store|get' ? { found: false } : null);
  assert.equal(await store.get('k'), undefined);
  answer = async (cmd) => (cmd === 'store|get' ? { found: true, value: null } : null);
  assert.equal(await store.get('k'), null);
  await store.set('k', new Map([['a', 1]]));
  assert.deepEqual(calls.at(-1), { cmd: 'store|set', args: { path: 'resumes.store', key: 'k', value: { a: 1 } } });
  await store.undoClear();
  assert.deepEqual(calls.at(-1), { cmd: 'store|undo_clear', args: { path: 'resumes.store' } });
});

test('a close request closes unless a handler prevents it', async () => {
  let prevent = true;
  const un = await shell.appWindow.onCloseRequested(async (e) => { if (prevent) e.preventDefault(); });
  assert.deepEqual(calls.at(-1), { cmd: 'shell|window.closeHandlers', args: { delta: 1 } });
  calls.length = 0;
  await fire('shell://close-requested', null);
  assert.equal(calls.length, 0, 'prevented: the window stays');
  prevent = false;
  await fire('shell://close-requested', null);
  assert.deepEqual(calls.map((c) => c.cmd), ['shell|window.close']);
  un();
  un();  // a second call changes nothing
  assert.deepEqual(calls.slice(1), [{ cmd: 'shell|window.closeHandlers', args: { delta: -1 } }]);
});

test('with several handlers one preventDefault keeps the window, and all are asked', async () => {
  const seen = [];
  const un1 = await shell.appWindow.onCloseRequested(() => { seen.push(1); });
  const un2 = await shell.appWindow.onCloseRequested((e) => { seen.push(2); e.preventDefault(); });
  const un3 = await shell.appWindow.onCloseRequested(() => { seen.push(3); throw new Error('boom'); });
  assert.equal(calls.filter((c) => c.cmd === 'shell|window.closeHandlers').length, 1, 'counted once per page');
  calls.length = 0;
  await fire('shell://close-requested', null);
  assert.deepEqual(seen, [1, 2, 3]);
  assert.equal(calls.length, 0);
  un2();
  await fire('shell://close-requested', null);
  assert.deepEqual(calls.map((c) => c.cmd), ['shell|window.close']);
  un1();
  un3();
  assert.deepEqual(calls.at(-1), { cmd: 'shell|window.closeHandlers', args: { delta: -1 } });
  assert.equal(listeners.get('shell://close-requested').size, 0);
});

test('http.fetch passes time-out, headers and response type; object bodies as JSON', async () => {
  await shell.http.fetch('http://h/registrar', { method: 'get', headers: new Map([['hid', 'x']]), timeout: 10, responseType: 'json' });
  assert.deepEqual(calls[0].args, { url: 'http://h/registrar', method: 'GET', headers: { hid: 'x' }, responseType: 'json', timeout: 10 });
  await shell.http.fetch('http://h/p', { method: 'POST', body: { a: 1 } });
  assert.equal(calls[1].args.body, '{"a":1}');
  assert.equal(calls[1].args.headers['Content-Type'], 'application/json');
});

test("convertFileSrc encodes the whole path under this run's local-file origin", () => {
  assert.equal(shell.convertFileSrc('/home/u/Documents/a b#.pdf'),
    'qvfile://0f1e2d3c4b5a69788796a5b4c3d2e1f0/%2Fhome%2Fu%2FDocuments%2Fa%20b%23.pdf');
});
