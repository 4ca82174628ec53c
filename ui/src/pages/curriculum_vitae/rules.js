// The curriculum vitae's time line: a new row's dates, and the four rules on from_to.
import { id_birth_parts } from '@/lib/id_card.js'
import { required_rule } from '@/lib/form_helpers.js'
import { interval, local_midnight } from '@/lib/months.js'
import { row_index } from '@/components/section/fields.js'

export const DAY_MS = 86_400_000
export const GAP_DAYS = 100
/** The longest allowed gap between a period's start and the end of the one above it. */
export const GAP = GAP_DAYS * DAY_MS
/** Services that may lie inside another period. */
export const EXEMPT_STATUSES = Object.freeze(['三支一扶', '大学生参军入伍'])

export const NO_PREVIOUS_DATES_TEXT = '上一履历项的起止年月还没设置'
export const GAP_TEXT = `开始年月与上个履历项的结束年月之间不能超过${GAP_DAYS}天`
export const overlap_text = (r) => `起止年月与第${r + 1}项履历的起止年月间存在日期交叉`
export const final_year_text = (year) => `个人履历的最终年份应填报至${year}年`

const is_exempt = (row) => EXEMPT_STATUSES.includes(row?.status)

/**
 * The dates a new row starts with: the end of the last row; for the first row the
 * ID birth date five years later (a day the year lacks carries over: 29 February
 * gives 1 March); none when neither is there.
 */
export function first_dates(rows, idcard) {
  if (rows.length) {
    const last = rows[rows.length - 1]?.from_to
    return Array.isArray(last) && typeof last[1] === 'number' ? last[1] : undefined
  }
  if (!idcard) return undefined
  const [year, month, day] = id_birth_parts(idcard)
  if (![year, month, day].every(Number.isInteger)) return undefined
  return local_midnight(year + 5, month, day)
}

/** The row that "增加" appends (and the first row of an empty section). */
export function new_vitae_row(rows, idcard) {
  const row = { country: '中国' }
  const d = first_dates(rows, idcard)
  if (d !== undefined) row.from_to = [d, d]
  return row
}

/** Row i's start may follow the end of row i − 1 by at most GAP. */
export function gap_failure(rows, i) {
  if (i <= 0) return null
  const previous = interval(rows[i - 1]?.from_to)
  if (!previous) return NO_PREVIOUS_DATES_TEXT
  const own = interval(rows[i]?.from_to)
  if (own && own[0] - previous[1] > GAP) return GAP_TEXT
  return null
}

/** Row i may not overlap another dated row; the exempt statuses overlap freely. Touching is no overlap. */
export function overlap_failure(rows, i) {
  if (is_exempt(rows[i])) return null
  const own = interval(rows[i]?.from_to)
  if (!own) return null
  for (let r = 0; r < rows.length; r++) {
    if (r === i || is_exempt(rows[r])) continue
    const other = interval(rows[r]?.from_to)
    if (other && own[1] > other[0] && other[1] > own[0]) return overlap_text(r)
  }
  return null
}

/** The latest end must lie in the next local calendar year. */
export function final_year_failure(rows, now = new Date()) {
  let latest = 0
  for (const row of rows) {
    const own = interval(row?.from_to)
    if (own && own[1] > latest) latest = own[1]
  }
  const wanted = now.getFullYear() + 1
  return new Date(latest).getFullYear() === wanted ? null : final_year_text(wanted)
}

/** The four rules of from_to, each adding its own failure; the row comes from the field's path. */
export function from_to_rules(section) {
  const check = (failure) => (rule) => {
    const message = failure(section.rows ?? [], row_index(rule.field))
    return message ? new Error(message) : true
  }
  return [
    required_rule('起止年月'),
    { validator: check(gap_failure) },
    { validator: check(overlap_failure) },
    { validator: check((rows) => final_year_failure(rows)) },
  ]
}
