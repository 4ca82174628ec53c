// Work that should not compete with the first paint: it starts once the document has loaded,
// two frames have been drawn and the page has had a moment to itself.

/**
 * Calls `run` once, after the load event, the first painted frame and a short pause.
 * @param {() => void} run
 * @param {{ win?: Window, pause_ms?: number }} [options]
 * @returns {() => void} cancels the call if it has not happened yet
 */
export function after_first_paint(run, { win = window, pause_ms = 150 } = {}) {
  let cancelled = false
  let frame = 0
  let timer = 0
  const later = () => {
    frame = 0
    timer = win.setTimeout(() => {
      timer = 0
      if (!cancelled) run()
    }, pause_ms)
  }
  // A frame is painted between two animation frame callbacks.
  const painted = () => {
    if (cancelled) return
    frame = win.requestAnimationFrame(() => {
      frame = win.requestAnimationFrame(later)
    })
  }
  if (win.document.readyState === 'complete') painted()
  else win.addEventListener('load', painted, { once: true })
  return () => {
    cancelled = true
    win.removeEventListener('load', painted)
    if (frame) win.cancelAnimationFrame(frame)
    if (timer) win.clearTimeout(timer)
  }
}
