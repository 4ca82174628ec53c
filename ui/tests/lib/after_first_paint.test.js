import { describe, expect, it, vi } from 'vitest'
import { after_first_paint } from '@/lib/after_first_paint.js'

// A window whose load event, frames and timers run only when the test says so.
function fake_window(ready_state) {
  const listeners = new Map()
  const frames = new Map()
  const timers = new Map()
  let next = 1
  return {
    document: { readyState: ready_state },
    addEventListener: (name, f) => listeners.set(name, f),
    removeEventListener: (name, f) => listeners.get(name) === f && listeners.delete(name),
    requestAnimationFrame: (f) => (frames.set(next, f), next++),
    cancelAnimationFrame: (id) => frames.delete(id),
    setTimeout: (f, ms) => (timers.set(next, { f, ms }), next++),
    clearTimeout: (id) => timers.delete(id),
    load() {
      this.document.readyState = 'complete'
      listeners.get('load')?.()
      listeners.delete('load')
    },
    frame() {
      const due = [...frames.values()]
      frames.clear()
      due.forEach((f) => f())
    },
    timers,
    pending: () => frames.size + timers.size + listeners.size,
  }
}

describe('after_first_paint', () => {
  it('waits for the load event, two frames and the pause, then runs once', () => {
    const win = fake_window('loading')
    const run = vi.fn()
    after_first_paint(run, { win, pause_ms: 150 })
    win.frame()
    expect(win.timers.size).toBe(0) // no frame was asked for before the load event
    win.load()
    win.frame()
    expect(win.timers.size).toBe(0) // one frame is not yet a painted one
    win.frame()
    expect([...win.timers.values()].map((t) => t.ms)).toEqual([150])
    expect(run).not.toHaveBeenCalled()
    ;[...win.timers.values()][0].f()
    expect(run).toHaveBeenCalledTimes(1)
  })

  it('starts from the frames when the document has already loaded', () => {
    const win = fake_window('complete')
    const run = vi.fn()
    after_first_paint(run, { win })
    win.frame()
    win.frame()
    ;[...win.timers.values()][0].f()
    expect(run).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['before the load event', () => {}],
    ['between the frames', (win) => (win.load(), win.frame())],
    ['during the pause', (win) => (win.load(), win.frame(), win.frame())],
  ])('cancelled %s, it never runs and leaves nothing behind', (_, advance) => {
    const win = fake_window('loading')
    const run = vi.fn()
    const cancel = after_first_paint(run, { win })
    advance(win)
    cancel()
    expect(win.pending()).toBe(0)
    win.load()
    win.frame()
    win.frame()
    expect(run).not.toHaveBeenCalled()
  })
})
