// Taking apart the values of the option trees: "name(code)" and "a/b/c".
//
// A school's entry key is its name followed by its code in parentheses, and some school
// names carry parentheses of their own (中国石油大学(华东)), so the code is the last
// parenthesised group and the name is what stands before it.

/** Start and end of the last "(...)" group, or undefined when there is none. */
function last_group(text) {
  const open = text.lastIndexOf('(', text.lastIndexOf(')'))
  if (open < 0) return undefined
  return { open, close: text.indexOf(')', open) }
}

export function name_before_paren(text) {
  if (!text) return ''
  const first = text.indexOf('(')
  // No "(" at all, or one at the start: the text is a name as it stands.
  if (first <= 0) return text
  return text.slice(0, last_group(text)?.open ?? first)
}

export function code_in_paren(text) {
  if (!text) return ''
  const open = text.indexOf('(')
  const close = text.indexOf(')')
  // Without a "(" before the first ")" the text is not of the form name(code).
  if (open < 0 || close < open) return ''
  const group = last_group(text)
  return text.slice(group.open + 1, group.close)
}

/** The part after the last separator; undefined for an empty or absent text. */
export function last_path_segment(text, separator = '/') {
  if (!text) return undefined
  const at = text.lastIndexOf(separator)
  return at < 0 ? text : text.slice(at + separator.length)
}
