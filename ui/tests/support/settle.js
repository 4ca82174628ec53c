// Under Vitest `window` is the global object, so the page's window timers are Node's and
// outlive a file's environment: the one-second timer after each navigation would then
// fire without a document. Let it run before the environment goes away.
import { afterAll, vi } from 'vitest'

const NAVIGATION_TIMER_MS = 1000

afterAll(() => {
  vi.useRealTimers()
  return new Promise((resolve) => setTimeout(resolve, NAVIGATION_TIMER_MS + 100))
})
