// Month values as the section pages store them: milliseconds since the epoch of
// 00:00 local time on the first day of the month; a range is [start, end], start ≤ end.

/** 00:00 local time of a calendar day (month counted from 1); days past a month's end carry over. */
export function local_midnight(year, month, day = 1) {
  const date = new Date(0)
  // setFullYear, not the Date constructor: years below 100 stay what they are.
  date.setFullYear(year, month - 1, day)
  date.setHours(0, 0, 0, 0)
  return date.getTime()
}

const is_time = (value) => typeof value === 'number' && Number.isFinite(value)

/** 00:00 local time on the first day of the month that holds the instant. */
export function month_start(ms) {
  const date = new Date(ms)
  return local_midnight(date.getFullYear(), date.getMonth() + 1, 1)
}

/** What a month picker stores: the month's first day, or null when cleared. */
export function month_value(value) {
  return is_time(value) ? month_start(value) : null
}

/** What a month-range picker stores: [start month, end month] in order, or null when cleared. */
export function month_range_value(value) {
  if (!Array.isArray(value) || value.length !== 2 || !value.every(is_time)) return null
  const [a, b] = value.map(month_start)
  return a <= b ? [a, b] : [b, a]
}

/** A stored range as [earlier, later], or null when it is not two instants. */
export function interval(value) {
  if (!Array.isArray(value) || value.length !== 2 || !value.every(is_time)) return null
  return value[0] <= value[1] ? [value[0], value[1]] : [value[1], value[0]]
}
