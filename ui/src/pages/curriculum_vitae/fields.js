// The curriculum vitae's row fields, help points and change handlers.
import { required_rule } from '@/lib/form_helpers.js'
import { last_path_segment } from '@/lib/option_text.js'
import { GAP_DAYS, from_to_rules } from './rules.js'

const OTHER = '其他'
const WORKING = ['工作', '三支一扶', '大学生参军入伍']
const DEGREE_PERIODS = ['大学本科', '研究生（硕士）', '研究生（博士）']

const is = (status) => (row) => row.status === status
const higher = is('高等教育')
const degree_course = (row) => higher(row) && DEGREE_PERIODS.includes(row.education_period)
const bachelor_course = (row) => higher(row) && row.education_period === '大学本科'
const ends_with_other = (value) => last_path_segment(value) === OTHER

/** A new status starts its details afresh; place and the four higher-education choices stay. */
export const STATUS_CLEARS = Object.freeze([
  'education_period', 'school', 'school_name', 'school_code', 'major', 'major_name', 'place_of_work', 'work_title',
])

export function on_status(row, _value, ctx) {
  for (const key of STATUS_CLEARS) row[key] = ''
  ctx.frame.validate()
}

export function on_stub_location(row, value) {
  row.location = value === OTHER ? '' : value
}

/** A listed school's value is its bare name (with its own parentheses, if any). */
export function on_school(row, value) {
  row.school_name = value === OTHER ? '' : value
}

export function on_major(row, value) {
  row.major_name = ends_with_other(value) ? '' : last_path_segment(value)
}

const select = (key, label, options, placeholder, shown, rule_label = label) => ({
  key,
  label,
  widget: 'select',
  options,
  placeholder,
  span: 12,
  shown,
  rules: [required_rule(rule_label)],
})

export const VITAE_FIELDS = Object.freeze([
  {
    key: 'from_to',
    label: '起止年月',
    widget: 'month_range',
    span: 12,
    props: { 'update-value-on-close': true },
    rules: (_row, ctx) => from_to_rules(ctx.section),
  },
  select('country', '所在地', 'all_countries', '国家/地区', undefined, '国家/地区'),
  {
    key: 'location',
    bind: 'stub_location',
    label: '城市',
    widget: 'cascader',
    options: 'all_cities',
    placeholder: '省市',
    span: 12,
    rules: [required_rule('所在地')],
    on_change: on_stub_location,
    below: [{ key: 'location', placeholder: '省市', shown: (row) => row.stub_location === OTHER }],
  },
  { ...select('status', '状态', 'vitae_status', '状态'), on_change: on_status },
  select(
    'education_period',
    '身份',
    (row) => (row.status === '基础教育' ? 'basic_education_period' : 'higher_education_period'),
    '阶段',
    (row) => row.status === '基础教育' || higher(row),
  ),
  {
    key: 'school_name',
    id: 'basic_school_name',
    label: '学校',
    placeholder: '学校名称',
    span: 12,
    shown: is('基础教育'),
    rules: [required_rule('学校名称')],
  },
  {
    key: 'school',
    label: '毕业院校',
    widget: 'cascader',
    options: 'universities',
    placeholder: '输入学校名称查询',
    span: 12,
    shown: higher,
    rules: [required_rule('学校')],
    on_change: on_school,
  },
  {
    key: 'school_name',
    label: '学校名称',
    placeholder: '请输入名称',
    span: 12,
    shown: (row) => higher(row) && row.school === OTHER,
    rules: [required_rule('学校名称')],
  },
  {
    key: 'major',
    label: '专业(下拉选择或输入名称查询选择，如无法选择，请选择其他并手工录入)',
    widget: 'cascader',
    options: 'majors',
    placeholder: '专业',
    span: 12,
    shown: higher,
    // The long label stands above the field, so the others keep labels of their own width.
    item: { 'label-placement': 'top' },
    on_change: on_major,
    below: [{ key: 'major_name', placeholder: '专业', shown: (row) => ends_with_other(row.major) }],
  },
  select('sino_foreign', '中外合作办学', 'sino_foreign', '中外合作办学', degree_course),
  select('full_time', '全日制', 'full_time', '全日制', degree_course),
  select('associate_to_bachelor', '专升本', 'associate_to_bachelor', '专升本', bachelor_course),
  select('minority_test', '民考汉', 'minority_test', '民考汉', bachelor_course),
  { key: 'place_of_work', label: '工作单位', placeholder: '工作单位', span: 12, shown: (row) => WORKING.includes(row.status) },
  { key: 'work_title', label: '职务', placeholder: '职务', span: 12, shown: (row) => WORKING.includes(row.status) },
])

export const VITAE_HELP = Object.freeze([
  { parts: ['从小学开始按时间顺序依次填写到现在的履历信息，时间需连贯。', { blink: `两个履历信息间的时间间隔不能超过${GAP_DAYS}天` }] },
  '留学情况须同时在“出国（境）情况”中填写',
  {
    text: '例: ',
    items: [
      '2006.09-2012.06：X省X市X小学小学生',
      '2012.09-2015.06：X省X市X初级中学初中生',
      '2015.09-2018.06：X省X市X高级中学高中生',
      '2018.09-2022.06：X大学X学院X专业本科生（X学学士）',
      '2022.06-2023.09：复习备考（待业）',
      '2023.09-2025.06：X大学X学院X专业硕士研究生（X学硕士）',
    ],
  },
])
