// Grade point average and class rank: the two percentages and the two pair rules.
import { message_rule } from '@/lib/form_helpers.js'

/** A stored value as a number: a cleared input (null) reads 0, an absent one is not a number. */
function as_number(value) {
  if (value === undefined) return NaN
  if (value === null) return 0
  return Number(value)
}

/** part / whole in per cent with two decimals (halves upward), clamped to 0 … 100. */
export function percent(part, whole, not_a_number) {
  const hundredths = Math.round((as_number(part) / as_number(whole)) * 10000) / 100
  if (Number.isNaN(hundredths)) return not_a_number
  return Math.min(100, Math.max(0, hundredths))
}

/** After each change of one of the four inputs. */
export function ranking_step(section) {
  section.gpa_percent = percent(section.gpa_score, section.gpa_total, 0)
  section.ranking_percent = percent(section.ranking, section.total, 100)
}

const given = (v) => v !== undefined && v !== null && v !== 0

/** The larger of a pair must not be below the smaller; equal values pass. */
function pair_message(whole, part, message) {
  return given(whole) && given(part) && whole < part ? message : ''
}

export const gpa_message = (section) => pair_message(section.gpa_total, section.gpa_score, 'GPA总分必须大于得分')
export const rank_message = (section) => pair_message(section.total, section.ranking, '排名总人数必须大于排名')

const gpa_input = (key, label, placeholder) => ({
  key, label, widget: 'number', placeholder, span: 5,
  props: { min: 0, max: 5, step: 0.1, precision: 1 },
  rules: (section) => [message_rule(() => gpa_message(section))],
  on_change: ranking_step,
})
const rank_input = (key, label, placeholder) => ({
  key, label, widget: 'number', placeholder, span: 5,
  props: { min: 0 },
  rules: (section) => [message_rule(() => rank_message(section))],
  on_change: ranking_step,
})
const shown_percent = (key) => ({ key, label: '百分比', widget: 'custom', span: 2 })

/** The section's one row; each pair rule stands under both of its inputs. */
export const RANKING_FIELDS = Object.freeze([
  gpa_input('gpa_total', '绩点（保留小数点后1位）', '绩点总分'),
  gpa_input('gpa_score', '绩点得分（保留小数点后1位）', '绩点得分'),
  shown_percent('gpa_percent'),
  rank_input('total', '排名总人数', '总人数'),
  rank_input('ranking', '排名', '排名'),
  shown_percent('ranking_percent'),
])
