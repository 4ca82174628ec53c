// The error summary of one section as its check writes it: `count` failing fields and
// `errors`, the validator's failure lists ({ message, field, fieldValue }) in page order.

/** The key of resume_errors that a section writes: its own, but honours go under honors_awards. */
export function error_key_of(section_key) {
  return section_key === 'honers_awards' ? 'honors_awards' : section_key
}

/**
 * Orders the validator's failure lists by where their fields stand on the page
 * (`paths`, in document order); fields the page does not list keep their order, last.
 */
export function in_page_order(failures, paths) {
  const place = new Map()
  paths.forEach((path, i) => {
    if (!place.has(path)) place.set(path, i)
  })
  const rank = (entry) => place.get(entry?.[0]?.field) ?? Number.MAX_SAFE_INTEGER
  return failures
    .map((entry, i) => ({ entry, i }))
    .sort((a, b) => rank(a.entry) - rank(b.entry) || a.i - b.i)
    .map(({ entry }) => entry)
}

/** SectionErrors of a check's failure lists. */
export function section_errors(failures) {
  return { count: failures.length, errors: failures }
}
