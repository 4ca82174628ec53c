// The avoidance page: its switch, the confirmation, the relatives' row fields, the help points.
import { required_rule } from '@/lib/form_helpers.js'
import { NO_AVOIDANCE, OTHER_RELATIVE, confirm_rules, on_should_avoidance, on_stub_relative } from './rules.js'

export const SWITCH_FIELDS = Object.freeze([
  {
    key: 'should_avoidance',
    label: '是否存在说明中描述的回避情况',
    widget: 'switch',
    texts: ['是', '否'],
    on_change: on_should_avoidance,
  },
  {
    key: 'confirm_text',
    label: '确认录入“不存在回避情况”',
    widget: 'textarea',
    placeholder: NO_AVOIDANCE,
    shown: (section) => section.should_avoidance !== true,
    props: { rows: 2, class: 'confirm-text' },
    rules: confirm_rules,
  },
])

export const RELATIVE_FIELDS = Object.freeze([
  {
    key: 'relative',
    bind: 'stub_relative',
    label: '亲属',
    widget: 'select',
    options: 'relative',
    placeholder: '选择亲属称谓',
    span: 12,
    rules: [required_rule('亲属关系')],
    on_change: on_stub_relative,
    below: [{ key: 'relative', placeholder: '亲属称谓', shown: (row) => row.stub_relative === OTHER_RELATIVE }],
  },
  {
    key: 'name',
    label: '姓名',
    placeholder: '姓名',
    span: 12,
    props: { 'input-props': { autocomplete: 'off' } },
    rules: [required_rule('姓名')],
  },
])

export const AVOIDANCE_HELP = Object.freeze([
  '填写回避情况。',
  {
    text: '需要填写的范围是以下亲属关系在我系统工作的，相关情形如下：',
    items: [
      '夫妻关系',
      '直系亲属关系，包括祖父母、外祖父母、父母、子女、孙子女、外孙子女。',
      '三代内旁系血亲关系，包括伯叔姑舅姨、兄弟姐妹、堂兄弟姐妹、表兄弟姐妹、侄子女、甥子女。',
      '近姻亲关系，包括配偶的父母、三代以内旁系血亲的配偶。',
    ],
  },
  { blink: '如故意瞒报、漏报、错报的，将影响录用。' },
])
