// What a dialog shows of a text that came from a service: its first few thousand
// characters, and "…" when it went on. Laying out megabytes would hold the page
// for seconds, and nobody reads past the first lines.
export const DIALOG_TEXT_LIMIT = 4000

export function clip_text(text, limit = DIALOG_TEXT_LIMIT) {
  const whole = String(text)
  if (whole.length <= limit) return whole
  // Never half of a character outside the basic plane.
  const last = whole.charCodeAt(limit - 1)
  const end = last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit
  return whole.slice(0, end) + '…'
}
