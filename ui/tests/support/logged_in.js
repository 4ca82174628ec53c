// A candidate logged in with a fresh record, on the given route, with the dialog and
// message services replaced by spies (or, with { spies: false }, the widget kit's own).
import { vi } from 'vitest'
import { flushPromises, mount_app } from './mount_app.js'

export const TEST_HASH = '0123456789abcdef0123456789abcdef'
export const TEST_IDCARD = '11010519791231004X'

const mounted_apps = []

/** Unmounts what logged_in_at mounted, also after a failed test (whose timers would run on). */
export function unmount_all() {
  for (const { wrapper } of mounted_apps.splice(0)) wrapper.unmount()
}

/**
 * prepare(doc) edits the loaded record's document before the route is entered; without
 * spies the widget kit's own dialog and message services stay.
 */
export async function logged_in_at(route, { spies = true, prepare } = {}) {
  const mounted = await mount_app()
  mounted_apps.push(mounted)
  const { app, resume, router } = mounted
  resume.idcard = TEST_IDCARD
  resume.resume_hash = TEST_HASH
  await resume.load_resume(TEST_HASH)
  prepare?.(resume.resume_item.resume_doc)
  app.is_logged_in = true
  await flushPromises()
  const dialog = spies ? { error: vi.fn(), info: vi.fn(), warning: vi.fn() } : app.dialog
  const message = spies ? { error: vi.fn(), info: vi.fn(), success: vi.fn() } : app.message
  app.dialog = dialog
  app.message = message
  await router.replace(route)
  await flushPromises()
  return { ...mounted, dialog, message }
}

/** A promise with its resolve handle, for answers that arrive when the test says. */
export function deferred() {
  let resolve
  const promise = new Promise((r) => {
    resolve = r
  })
  return { promise, resolve }
}
