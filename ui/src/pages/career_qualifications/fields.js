// Qualification certificates: one field per row, the chosen certificate or a typed name.
import { OTHER, fills } from '@/components/section/fields.js'
import { required_rule } from '@/lib/form_helpers.js'

export const QUALIFICATION_FIELDS = Object.freeze([
  {
    key: 'name',
    bind: 'stub_name',
    label: '证书名称（如无法匹配，请选择其他，并手动填写）',
    widget: 'cascader',
    options: 'career_qualification',
    placeholder: '国家认定的职业证书名称',
    span: 24,
    rules: [required_rule('证书名称')],
    // A cleared choice leaves the name null, which fails the rule.
    on_change: fills('name'),
    below: [{ key: 'name', placeholder: '其他证书名称', props: { clearable: false }, shown: (row) => row.stub_name === OTHER }],
  },
])

export const QUALIFICATION_HELP = Object.freeze(['填写"资格证书"信息'])
