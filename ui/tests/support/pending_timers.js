// Under Vitest `window` is the global object, so timers set in the page are Node's and
// outlive a file's environment: the widget kit's message and notification timers (3 and
// 5 seconds) then fire without a window. Whatever is still pending when a file's tests
// have ended is cancelled.
import { afterAll } from 'vitest'

const pending = { timeout: new Set(), interval: new Set() }
const real = {
  setTimeout: globalThis.setTimeout,
  clearTimeout: globalThis.clearTimeout,
  setInterval: globalThis.setInterval,
  clearInterval: globalThis.clearInterval,
}

globalThis.setTimeout = function (handler, delay, ...args) {
  const id = real.setTimeout(
    (...a) => {
      pending.timeout.delete(id)
      if (typeof handler === 'function') handler(...a)
    },
    delay,
    ...args,
  )
  pending.timeout.add(id)
  return id
}
globalThis.clearTimeout = function (id) {
  pending.timeout.delete(id)
  real.clearTimeout(id)
}
globalThis.setInterval = function (handler, delay, ...args) {
  const id = real.setInterval(handler, delay, ...args)
  pending.interval.add(id)
  return id
}
globalThis.clearInterval = function (id) {
  pending.interval.delete(id)
  real.clearInterval(id)
}

afterAll(() => {
  for (const id of pending.timeout) real.clearTimeout(id)
  for (const id of pending.interval) real.clearInterval(id)
  pending.timeout.clear()
  pending.interval.clear()
})
