// Internships and practical work: the row fields and help points.
import { period_field } from '@/components/section/common_fields.js'
import { required_rule } from '@/lib/form_helpers.js'

export const INTERNSHIP_FIELDS = Object.freeze([
  period_field('起止日期'),
  {
    key: 'organization',
    label: '单位/项目',
    placeholder: '实习单位或项目名称',
    span: 8,
    rules: [required_rule('单位或项目')],
  },
  { key: 'job', label: '岗位', placeholder: '实习实践岗位', span: 8, rules: [required_rule('岗位')] },
])

export const INTERNSHIP_HELP = Object.freeze([
  '填写实习实践经历',
  { text: '例: ', items: ['2020.09-2021.01 实习单位名称，实习岗位', '2021.03-2021.06 实践项目名称，实践岗位'] },
])
