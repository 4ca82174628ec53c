// Field-table entries and new rows that several section pages share.
import { required_rule } from '@/lib/form_helpers.js'
import { local_midnight } from '@/lib/months.js'
import { OTHER, on_university } from './fields.js'

/** Picker props: the panel offers only its confirm button, and the value is taken when it closes. */
export const CONFIRM_ON_CLOSE = Object.freeze({ actions: ['confirm'], 'update-value-on-close': true })

/** A row's required month range `from_to` (not clearable), labelled as its rule. */
export function period_field(label, props = CONFIRM_ON_CLOSE, span = 8) {
  return {
    key: 'from_to',
    label,
    widget: 'month_range',
    span,
    props: { ...props, clearable: false },
    rules: [required_rule(label)],
  }
}

/** A row's required, clearable month `date`, confirmed and taken when its panel closes. */
export function month_field(label, span) {
  return { key: 'date', label, widget: 'month', span, props: CONFIRM_ON_CLOSE, rules: [required_rule(label)] }
}

/** new_row of a section whose rows start at 1 January of `year`, 00:00 local time at the click: a range. */
export const period_row = (year) => () => {
  const start = local_midnight(year, 1, 1)
  return { from_to: [start, start] }
}

/** The same for rows with a single month `date`. */
export const month_row = (year) => () => ({ date: local_midnight(year, 1, 1) })

/**
 * A school chosen from `universities` (searchable, clearable; a listed school fills
 * university_name and university_code) and, only while OTHER is chosen, the typed name
 * in the same columns under it: the grid item skips the `offset` columns before the
 * chooser.
 */
export function university_fields({ label, placeholder, rule, name_label, name_rule, offset, span = 16 }) {
  return [
    {
      key: 'university',
      label,
      widget: 'cascader',
      options: 'universities',
      placeholder,
      span,
      rules: [required_rule(rule)],
      on_change: on_university,
    },
    {
      key: 'university_name',
      label: name_label,
      placeholder: '请输入名称',
      span,
      item: { offset },
      shown: (row) => row.university === OTHER,
      rules: [required_rule(name_rule)],
    },
  ]
}
