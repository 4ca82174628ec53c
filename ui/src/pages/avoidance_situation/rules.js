// The avoidance section's two states: the typed confirmation that there is no case,
// or the relatives inside our system, started from the family table.
import { ROW_CHECK_DELAY } from '@/composables/useSection.js'

export const NO_AVOIDANCE = '不存在回避情况'
export const CONFIRM_TEXT = '必须准确地录入“不存在回避情况”'
/** The relation whose exact wording the candidate types in. */
export const OTHER_RELATIVE = '其他近姻亲关系'

export const confirm_rules = Object.freeze([
  {
    trigger: ['input', 'blur'],
    validator(_rule, value) {
      return value === NO_AVOIDANCE ? true : new Error(CONFIRM_TEXT)
    },
  },
])

/** One row per family member inside our system, in their order, holding the name only. */
export function rows_from_family(family) {
  const members = Array.isArray(family?.rows) ? family.rows : []
  return members.filter((member) => member?.is_internal_personnel === true).map((member) => ({ name: member.name }))
}

/** Off: the confirmation must be typed again. On: the rows start from the family table. */
export function on_should_avoidance(section, value, ctx) {
  if (value === true) {
    section.rows = rows_from_family(ctx.doc.family_members)
    ctx.frame.advance_generation()
    ctx.frame.check_later(ROW_CHECK_DELAY)
  } else {
    section.confirm_text = ''
  }
}

/** The form prints `relative`; the select stores its choice in stub_relative. */
export function on_stub_relative(row, value) {
  row.relative = value
}
