// The text of what a command or shell service threw: a rejection text, or an Error's message.
export function error_text(error) {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  return String(error)
}
