// One fake shell per test file: vi.mock('@shell', () => fake) with
//   const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
import { createFakeShell } from '@shell-fake'

export function make_fake(options = {}) {
  return createFakeShell({ resourceDir: '/opt/qv', documentDir: '/home/kim/Documents', ...options })
}

/** Puts a fake back to an empty state between tests. */
export function reset_fake(fake) {
  fake.files.clear()
  fake.commands.clear()
  fake.stores.clear()
  fake.saved.clear()
  fake.beforeClear.clear()
  fake.http.reset()
  fake.dialogs.shown.length = 0
  fake.exitCode = undefined
  fake.closed = false
}
