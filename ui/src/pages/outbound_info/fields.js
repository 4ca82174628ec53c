// Travel documents and stays outside the mainland: the fields, the purpose's handler,
// the help points.
import { CONFIRM_ON_CLOSE, period_field } from '@/components/section/common_fields.js'
import { OTHER, fills } from '@/components/section/fields.js'
import { IMMIGRATION_URL } from '@/data/links.js'
import { option_lists } from '@/data/option_lists.js'
import { required_rule } from '@/lib/form_helpers.js'

/** The four documents, each a switch with its label above it. */
export const PASSPORT_FIELDS = Object.freeze(
  [
    ['regular_passport', '普通护照'],
    ['hongkong_macau_pass', '往来港澳通行证'],
    ['taiwan_pass', '往来台湾通行证'],
    ['other_passport', '其他'],
  ].map(([key, label]) => ({ key, label, widget: 'switch', texts: ['有', '无'], span: 1, item: { 'label-placement': 'top' } })),
)

export const PASSPORT_HELP = Object.freeze(['是否拥有下列出国出境证件'])

export const STUDY_REASONS = Object.freeze(['公派留学', '因私留学', '校际交换'])
export const studies = (row) => STUDY_REASONS.includes(row.reason)
export const works = (row) => typeof row.reason === 'string' && row.reason.startsWith('工作')
export const DETAIL_KEYS = Object.freeze(['school', 'organization', 'title'])

/** A new purpose: the printed one follows it, the details start afresh, the form is rebuilt. */
export function on_stub_reason(row, value, ctx) {
  fills('reason')(row, value)
  for (const key of DETAIL_KEYS) row[key] = ''
  ctx.frame.advance_generation()
}

// The countries without 中国 itself, made once their list has loaded.
let abroad = null
export function countries_abroad() {
  if (!abroad && option_lists.all_countries.length) {
    abroad = Object.freeze(option_lists.all_countries.filter((entry) => entry.value !== '中国'))
  }
  return abroad ?? []
}

const text = (key, label, placeholder, span, shown) => ({ key, label, placeholder, span, shown })

export const OVERSEAS_FIELDS = Object.freeze([
  // The value is taken at each pick; the confirm button closes the panel.
  period_field('起止年月', { actions: CONFIRM_ON_CLOSE.actions }),
  {
    key: 'country',
    label: '国家/地区',
    widget: 'select',
    options: () => countries_abroad(),
    placeholder: '国家/地区',
    span: 8,
    rules: [required_rule('国家地区')],
  },
  { ...text('place', '地点', '省/州 城市', 8), rules: [required_rule('地点')] },
  {
    key: 'reason',
    bind: 'stub_reason',
    label: '事由',
    widget: 'select',
    options: 'oversea_reason_type',
    placeholder: '出国出境事由',
    span: 12,
    props: { clearable: false, filterable: false },
    rules: [required_rule('事由')],
    on_change: on_stub_reason,
    below: [{ key: 'reason', placeholder: OTHER, props: { clearable: false }, shown: (row) => row.stub_reason === OTHER }],
  },
  text('person_together', '同行人', '同行人姓名', 12),
  text('school', '学校名称', '学校名称', 24, studies),
  text('organization', '工作单位', '工作单位', 12, works),
  text('title', '职务', '职务', 12, works),
])

export const OVERSEAS_HELP = Object.freeze([
  '填写本人所有出国（境）经历，包括起止日期、国家/地区、地点、事由、同行人等信息。',
  { parts: ['提示：近十年的出国出境经历可通过', { link: '国家移民管理局App', href: IMMIGRATION_URL }, '、微信小程序等方法查询。'] },
])
