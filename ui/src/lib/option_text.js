// Taking apart the values of the option trees: "name(code)" and "a/b/c".

export function name_before_paren(text) {
  if (!text) return ''
  const at = text.indexOf('(')
  return at > 0 ? text.slice(0, at) : text
}

export function code_in_paren(text) {
  if (!text) return ''
  const open = text.indexOf('(')
  const close = text.indexOf(')')
  if (open < 0 || close < 0) return ''
  return close > open ? text.slice(open + 1, close) : ''
}

/** The part after the last separator; undefined for an empty or absent text. */
export function last_path_segment(text, separator = '/') {
  if (!text) return undefined
  const at = text.lastIndexOf(separator)
  return at < 0 ? text : text.slice(at + separator.length)
}
