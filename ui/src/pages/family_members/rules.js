// The family table's rules: one record per appellation a person has only one of at a
// time, and the details that only members outside our system give.
import { is_present, required_rule } from '@/lib/form_helpers.js'
import { local_midnight } from '@/lib/months.js'
import { row_index } from '@/components/section/fields.js'

/** Appellations a candidate has at most one of; brothers, sisters, sons, daughters and 无 repeat. */
export const SINGLE_APPELLATIONS = Object.freeze(['父亲', '母亲', '继父', '继母', '丈夫', '妻子'])

export const single_appellation_text = (appellation) => `${appellation}称谓只能有一条记录`

const rows_of = (section) => (Array.isArray(section?.rows) ? section.rows : [])

/** The failure of a row's appellation among the section's rows, or null. */
export function appellation_failure(rows, value) {
  if (!SINGLE_APPELLATIONS.includes(value)) return null
  const count = rows.filter((row) => row?.appellation === value).length
  return count > 1 ? single_appellation_text(value) : null
}

export function appellation_rules(section) {
  return [
    required_rule('称谓'),
    {
      trigger: ['input', 'blur'],
      validator(_rule, value) {
        const message = appellation_failure(rows_of(section), value)
        return message ? new Error(message) : true
      },
    },
  ]
}

/**
 * A detail of a member outside our system: required, but only by the check (no
 * triggers, no mark); a member inside the system passes without it.
 */
export function outside_detail_rules(section, message) {
  return [
    {
      validator(rule, value) {
        const row = rows_of(section)[row_index(rule.field)]
        if (row?.is_internal_personnel === true || is_present(value)) return true
        return new Error(message)
      },
    },
  ]
}

/** The row that "增加" appends; the record's own first row is an empty object. */
export function new_family_row() {
  return {
    birthday: local_midnight(1980, 1, 1),
    is_internal_personnel: false,
    is_china_citizenship: true,
    is_live_in_china: true,
  }
}

/** A member inside our system keeps relation and name only. */
export function on_internal_personnel(row, value, ctx) {
  ctx.frame.advance_generation()
  if (value === true) {
    Object.assign(row, {
      job: '',
      political_outlook: '',
      religious_belief: '',
      foreign_situation: '',
      birthday: 0,
      is_live_in_china: true,
      is_china_citizenship: true,
    })
  }
  ctx.frame.check_later(0)
}
