// Student and society posts during higher education: the row fields and help points.
import { period_field, university_fields } from '@/components/section/common_fields.js'
import { required_rule } from '@/lib/form_helpers.js'

export const STUDENT_WORK_FIELDS = Object.freeze([
  period_field('起止日期'),
  ...university_fields({
    label: '大学',
    placeholder: '请选择大学',
    rule: '大学',
    name_label: '大学名称',
    name_rule: '大学名称',
    offset: 8,
  }),
  {
    key: 'level',
    label: '职务层次',
    widget: 'select',
    options: 'student_work_level',
    placeholder: '职务层次',
    span: 8,
    props: { filterable: false },
    rules: [required_rule('职务层次')],
  },
  { key: 'title', label: '职务名称', placeholder: '职务名称', span: 8, rules: [required_rule('职务名称')] },
])

export const STUDENT_WORK_HELP = Object.freeze([
  '填写在高等教育期间的学生工作、社团工作经历及担任职务',
  {
    text: '例: ',
    items: ['2019.09-2020.07 XX大学XX学院XX班班长', '2019.09-2021.01 XX大学XX协会成员', '2021.01-2021.06 XX学校XX社团理事长'],
  },
])
