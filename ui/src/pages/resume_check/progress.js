// The bar's emulated progress while the form PDF is written: the writer reports nothing
// until it is done, so the bar moves at a steady pace and waits short of the end.
export const PROGRESS_SPAN_MS = 12000
export const PROGRESS_STEPS = 50
export const PROGRESS_STEP_MS = PROGRESS_SPAN_MS / PROGRESS_STEPS
export const PROGRESS_STEP = 100 / PROGRESS_STEPS
export const PROGRESS_HOLD = 95

/** Advances percent (a ref) every step until it reaches the hold; answers the stop function. */
export function start_emulated_progress(percent) {
  const timer = window.setInterval(() => {
    percent.value += PROGRESS_STEP
    if (percent.value >= PROGRESS_HOLD) window.clearInterval(timer)
  }, PROGRESS_STEP_MS)
  return () => window.clearInterval(timer)
}
