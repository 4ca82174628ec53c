// The fake has what the real module has, and scripts like the shell behaves.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createFakeShell } from '../../js/fake.js';

globalThis.__QUORVANE__ = { invoke: async () => null, listen: () => 0, unlisten() {} };
const real = await import('../../js/index.js');

test('the fake has every export of the real module, of the same kind', () => {
  const fake = createFakeShell();
  for (const [name, value] of Object.entries(real)) {
    assert.ok(name in fake, `fake lacks ${name}`);
    assert.equal(typeof fake[name], typeof value, name);
    if (value && typeof value === 'object') {
      for (const member of Object.keys(value)) assert.equal(typeof fake[name][member], 'function', `${name}.${member}`);
    }
    if (typeof value === 'function' && String(value).startsWith('class')) {
      for (const member of Object.getOwnPropertyNames(value.prototype)) {
        assert.equal(typeof fake[name].prototype[member], 'function', `${name}.prototype.${member}`);
      }
    }
  }
});

test('commands, files, dialogs, store, exit and close', async () => {
  const fake = createFakeShell({ files: { '/opt/quorvane/config.json': '{"registrar":"http://r/"}' } });
  await assert.rejects(fake.invoke('nope'), (e) => e === 'command nope not found');
  fake.commands.set('app_dir', async () => '/opt/quorvane');
  assert.equal(await fake.invoke('app_dir'), '/opt/quorvane');

  const p = await fake.path.resolveResource('config.json');
  assert.equal(await fake.fs.readTextFile(p), '{"registrar":"http://r/"}');
  await assert.rejects(fake.fs.readTextFile('/none'), /\/none/);

  fake.dialogs.answer('confirm', true);
  assert.equal(await fake.dialog.confirm('确定要退出程序？', { title: 't' }), true);
  assert.equal(await fake.dialog.confirm('again'), false, 'an empty queue cancels');
  assert.equal(fake.dialogs.shown.length, 2);

  const store = await fake.Store.load('resumes.store');
  await store.set('b', 1);
  await store.set('a', { x: new Map([['k', 'v']]) });
  assert.deepEqual(await store.entries(), [['b', 1], ['a', { x: { k: 'v' } }]]);
  assert.equal(await store.get('zz'), undefined);
  assert.equal(fake.saved.get('resumes.store'), undefined);
  await store.save();
  assert.deepEqual(fake.saved.get('resumes.store'), [['b', 1], ['a', { x: { k: 'v' } }]]);

  await assert.rejects(fake.opener.open('/usr/bin/xterm'), /not allowed/);
  await fake.opener.open('/d/a.pdf');
  assert.deepEqual(fake.opened, ['/d/a.pdf']);

  const un = await fake.appWindow.onCloseRequested((e) => e.preventDefault());
  assert.equal(await fake.closeRequested(), false);
  un();
  assert.equal(await fake.closeRequested(), true);
  await fake.process.exit(0);
  assert.equal(fake.exitCode, 0);
});

test('the store takes back what a clear took until a save, as the shell does', async () => {
  const fake = createFakeShell({ stores: { 'resumes.store': { a: 1 } } });
  const store = await fake.Store.load('resumes.store');
  await store.set('b', 2);  // not saved
  await store.clear();
  await store.set('x', 9);
  await store.clear();
  await store.undoClear();
  assert.deepEqual(await store.entries(), [['a', 1], ['b', 2]], 'what the first clear took');
  await store.undoClear();
  assert.deepEqual(await store.entries(), [['a', 1], ['b', 2]], 'nothing left to take back');
  assert.deepEqual(fake.saved.get('resumes.store'), [['a', 1]]);

  await store.clear();
  await store.set('y', 3);
  await store.save();
  await store.undoClear();
  assert.deepEqual(await store.entries(), [['y', 3]], 'a saved clear stays');
});

test('http responder', async () => {
  const fake = createFakeShell();
  fake.http.respond(/registrar$/, { status: 200, data: { ret: 'ok' } });
  const r = await fake.http.fetch('http://h/registrar', { timeout: 10, headers: new Map([['hid', '1']]) });
  assert.deepEqual([r.status, r.ok, r.data.ret], [200, true, 'ok']);
  assert.deepEqual(fake.http.requests[0].headers, { hid: '1' });
  await assert.rejects(fake.http.fetch('http://other/'), /connection refused/);
});
