// Field tables: a section page declares its form as a list of entries, and
// SectionFields renders them. An entry:
//
//   key          the form field's path in the row (or in the section of an object section)
//   bind         the key the widget writes, when it is not `key` (a chooser such as
//                stub_location standing in the field `location`)
//   label        the text beside the field; a slot `label-<id>` replaces it
//   id           names the entry's slots (`field-<id>`, `label-<id>`); default `key`
//   widget       text | textarea | number | select | cascader | month | month_range | date |
//                switch | checkbox | custom (the slot `field-<id>` draws it), or a function
//                (row, ctx) => one of these
//   options      a list name of option_lists, a list, or (row, ctx) => either (select, cascader)
//   placeholder  the widget's placeholder
//   span         columns out of 24 (default 24)
//   shown        (row, ctx) => boolean; a field not shown is not in the form, so not validated
//   disabled     (row, ctx) => boolean
//   rules        a list of rules, or (row, ctx) => list; a rule is { required?, trigger?,
//                validator(rule, value) => true | Error } (rule.field is the field's path)
//   props        further props of the widget (clearable: false, actions, format, ...)
//   item         further props of the form item (label-placement, show-require-mark, ...)
//   texts        [on, off] texts of a switch;  text: the text of a check box
//   on_change    (row, value, ctx) => void, after the value has been stored
//   tip          a note shown while the pointer is over the widget
//   below        inputs under the widget in the same field: entries with key, widget
//                (default text), placeholder, shown, props, on_change
//
// ctx, given to every function: { section, doc, index (row index, or null), path
// (the field's path prefix, such as "rows[2]."), frame (the useSection frame) }.
import { month_range_value, month_value } from '@/lib/months.js'
import { option_lists, university_code } from '@/data/option_lists.js'

/** The last entry of several option lists: choosing it lets the user type the value. */
export const OTHER = '其他'

/**
 * on_change of a chooser that stands in for the printed field `target`: the chosen value
 * (null when cleared), or the empty text for OTHER, which the user then types.
 */
export const fills = (target) => (row, value) => {
  row[target] = value === OTHER ? '' : value
}

/**
 * on_change of a `universities` cascader: a listed school's name is its value whole
 * (names may hold parentheses of their own) and its code comes from the entry's key;
 * OTHER empties both for typing.
 */
export function on_university(row, value) {
  fills('university_name')(row, value)
  row.university_code = university_code(value)
}

export const WIDGETS = Object.freeze([
  'text', 'textarea', 'number', 'select', 'cascader', 'month', 'month_range', 'date', 'switch', 'checkbox', 'custom',
])

export function widget_kind(entry, row, ctx) {
  const kind = typeof entry.widget === 'function' ? entry.widget(row, ctx) : (entry.widget ?? 'text')
  if (!WIDGETS.includes(kind)) throw new Error(`unknown widget ${kind} of field ${entry.key}`)
  return kind
}

export function is_shown(entry, row, ctx) {
  return entry.shown ? entry.shown(row, ctx) === true : true
}

export function rules_of(entry, row, ctx) {
  const rules = typeof entry.rules === 'function' ? entry.rules(row, ctx) : entry.rules
  return rules ?? []
}

export function resolve_options(entry, row, ctx) {
  const options = typeof entry.options === 'function' ? entry.options(row, ctx) : entry.options
  if (typeof options === 'string') {
    const list = option_lists[options]
    if (!list) throw new Error(`no option list ${options}`)
    return list
  }
  return options ?? []
}

/** The row index in a field path such as "rows[2].from_to", or null. */
export function row_index(path) {
  const match = /^rows\[(\d+)\]/.exec(path ?? '')
  return match ? Number(match[1]) : null
}

const is_number = (raw) => typeof raw === 'number' && Number.isFinite(raw)

/**
 * What the record keeps for a widget's new value; precision: the decimals a number input
 * keeps (its `precision` prop), to which the number is rounded as the kit rounds it.
 */
export function stored_value(kind, raw, precision) {
  switch (kind) {
    case 'month':
      return month_value(raw)
    case 'month_range':
      return month_range_value(raw)
    case 'date':
      return is_number(raw) ? raw : null
    case 'number':
      if (!is_number(raw)) return null
      return precision === undefined ? raw : Number.parseFloat(raw.toFixed(precision))
    case 'select':
    case 'cascader':
      return raw ?? null
    case 'switch':
    case 'checkbox':
      return raw === true
    default:
      return raw ?? ''
  }
}

/**
 * What a widget is given to show. Never undefined: the widgets would keep a value of
 * their own, which a row at the same place shows after a row above it was removed.
 */
export function shown_value(kind, stored) {
  switch (kind) {
    case 'switch':
    case 'checkbox':
      return stored === true
    case 'select':
    case 'cascader':
      // A choice emptied to "" by a handler shows the placeholder.
      return stored === undefined || stored === '' ? null : stored
    case 'text':
    case 'textarea':
      return stored ?? ''
    default:
      return stored ?? null
  }
}
