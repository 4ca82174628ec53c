// Awards and school punishments: the row fields, help points and switch labels.
import { month_field, university_fields } from '@/components/section/common_fields.js'
import { required_rule } from '@/lib/form_helpers.js'

const choice = (key, label, options, span, placeholder) => ({
  key,
  label,
  widget: 'select',
  options,
  placeholder,
  span,
  props: { filterable: false },
  rules: [required_rule(label)],
})

export const HONOUR_FIELDS = Object.freeze([
  month_field('获奖年月', 8),
  ...university_fields({
    label: '获奖学校/单位',
    placeholder: '获奖学校',
    rule: '学校/单位',
    name_label: '大学/单位 名称',
    name_rule: '学校/单位',
    offset: 8,
  }),
  choice('honor_level', '奖励级别', 'honor_level', 8),
  { key: 'honor_name', label: '奖励名称', span: 16, rules: [required_rule('奖励名称')] },
])

export const HONOUR_HELP = Object.freeze([
  '填写校级以上奖励',
  { text: '例: ', items: ['201X年获X大学X奖学金，校级奖励', '201X年获北京市优秀毕业生，省级奖励'] },
])

export const PUNISHMENT_FIELDS = Object.freeze([
  month_field('处分时间', 6),
  ...university_fields({
    label: '学校',
    placeholder: '请选择大学',
    rule: '学校',
    name_label: '学校名称',
    name_rule: '学校名称',
    offset: 6,
  }),
  choice('punishment_type', '处分类型', 'punishment_type', 6, '处分类型'),
  { key: 'reason', label: '处分原因', placeholder: '说明受处分原因、事由', span: 16, rules: [required_rule('处分原因')] },
])

export const PUNISHMENT_HELP = Object.freeze([
  '填写受学校处分情况',
  { text: '例: ', items: ['201X.10 在XX学校，因xx事给予记过处分'] },
])
