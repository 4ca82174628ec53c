// The commitment sentence and the two fields of the commitment page with their rules.
import { format_error_list, required_rule } from '@/lib/form_helpers.js'

export const COMMITMENT_SENTENCE =
  '本人郑重承诺自觉遵守公务员录用各项规定，所提供信息真实准确，如有隐瞒、弄虚作假，自愿承担相应责任。'

export const COMMITMENT_MISMATCH_TEXT = `必须准确地录入“${COMMITMENT_SENTENCE}”，包括标点符号`

/** Character for character, nothing trimmed. */
export function commitment_text_ok(text) {
  return text === COMMITMENT_SENTENCE
}

// Both labels are drawn large and bold by the page; autocompletion is off.
const no_completion = { clearable: false, 'input-props': { autocomplete: 'off' } }

export const COMMITMENT_FIELDS = Object.freeze([
  {
    key: 'commitment_text',
    label: '请录入承诺内容',
    widget: 'textarea',
    placeholder: COMMITMENT_SENTENCE,
    props: { ...no_completion, rows: 2, 'data-test': 'commitment-text' },
    rules: [
      {
        required: true,
        trigger: ['input', 'blur'],
        validator(_rule, value) {
          return commitment_text_ok(value) ? true : new Error(COMMITMENT_MISMATCH_TEXT)
        },
      },
    ],
  },
  {
    key: 'promiser',
    label: '请录入本人姓名',
    placeholder: '承诺人姓名',
    props: { ...no_completion, 'data-test': 'promiser' },
    rules: [required_rule('承诺人姓名')],
  },
])

/** Content of the notification shown when "确定" finds errors. */
export function commitment_notice(errors) {
  return `请先按要求填写本人承诺，现有错误:\n${format_error_list(errors, '\n')}`
}
