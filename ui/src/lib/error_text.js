// The text of what a command or shell service threw, as a dialog or message shows it:
// a rejection text, or an Error's message, at most its first few thousand characters.
import { clip_text } from './clip_text.js'

export function error_text(error) {
  if (typeof error === 'string') return clip_text(error)
  if (error instanceof Error) return clip_text(error.message)
  return clip_text(String(error))
}
