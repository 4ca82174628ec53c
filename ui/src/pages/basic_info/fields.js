// The basic-information section's field tables, group by group, and their change handlers.
import { message_rule, required_rule } from '@/lib/form_helpers.js'
import { last_path_segment } from '@/lib/option_text.js'
import { campus_options, college_options, option_lists, university_code } from '@/data/option_lists.js'
import {
  birthday_message,
  date_of_join_message,
  duplicate_province_message,
  education_degree_message,
  explain_shown,
  height_message,
  id_number_message,
  name_message,
  phone_messages,
  photo_message,
  university_message,
  weight_message,
} from './rules.js'
import {
  JOB_SLOTS,
  OTHER,
  degree_step,
  id_number_step,
  intention_step,
  job_province_key,
  major_step,
  native_place_step,
  preferred_city_options,
  university_step,
} from './steps.js'

/** Fields whose choice "其他" shows a text input for the same key. */
export const OTHER_TEXT_KEYS = Object.freeze([
  'ethnic_group', 'hukou_location', 'place_of_origin', 'campus_city', 'degree_category', 'training_method',
])

const PARTY_OUTLOOKS = ['中共党员', '中共预备党员']
const required = (fn) => message_rule(fn, { required: true })
const cv_rows = (ctx) => ctx.doc.curriculum_vitae?.rows ?? []
const degree_order = () => option_lists.education_degree.map((entry) => entry.value)
// Opens on January 2020 (2020-01-01 00:00 at UTC+8).
const JOIN_PICKER_START = 1577808000000

/**
 * The page's field tables. page: the page-local state the tables read and the handlers
 * write: `switches` (the other-text switches), `colleges` and `campuses` (the college
 * and campus choices of the chosen school); both reactive.
 */
export function basic_info_fields(page) {
  const select = (key, label, placeholder, span, extra = {}) => ({
    key, label, widget: 'select', options: key, placeholder, span, ...extra,
  })
  // Drawn by the page in the field's slot.
  const custom = (key, label, span, extra = {}) => ({ key, label, widget: 'custom', span, ...extra })
  const with_other_text = (entry, placeholder) => ({
    ...entry,
    on_change: (row, value, ctx) => {
      page.switches[entry.key] = value
      entry.on_change?.(row, value, ctx)
    },
    below: [{ key: entry.key, placeholder, shown: () => page.switches[entry.key] === OTHER }],
  })
  const city = (key, label, placeholder, other_placeholder, span, extra = {}) =>
    with_other_text(
      { key, label, widget: 'cascader', options: 'short_cities', placeholder, span, props: { separator: '' }, ...extra },
      other_placeholder,
    )

  const intention = [
    select('job_hq', '总部机关', '总部机关', 12, { rules: [required_rule('总部机关')] }),
    select('job_hq_institution', '总部事业单位', '总部事业单位', 12, { rules: [required_rule('总部事业单位')] }),
    ...Array.from({ length: JOB_SLOTS }, (_, i) => ({
      key: job_province_key(i),
      label: `地方直属机构${i + 1}`,
      widget: 'select',
      options: 'locals',
      placeholder: '地方直属机构',
      span: 4,
      rules: (row) => [message_rule((value) => duplicate_province_message(value, row.job_provinces ?? []))],
      on_change: (row, _value, ctx) => {
        intention_step(row, option_lists.short_cities)
        ctx.frame.advance_generation()
      },
    })),
    select('comply_adjustment', '服从调剂', '是否服从调剂', 4, {
      rules: [required_rule('是否服从调剂')],
      tip: ' 服从调剂将能够增加进入下一环节的机会 ',
    }),
    {
      key: 'preferred_city',
      label: '选择意向城市',
      widget: 'cascader',
      options: (row) => preferred_city_options(option_lists.short_cities, row.job_provinces ?? []),
      placeholder: '选择意向城市',
      span: 24,
      props: { multiple: true, 'show-path': false },
      tip: ' 选择更多意向城市将能够增加进入下一环节的机会 ',
    },
  ]

  const personal = [
    {
      key: 'name',
      label: '姓名',
      placeholder: '姓名',
      span: 8,
      props: { 'input-props': { autocomplete: 'off' } },
      rules: (_row, ctx) => [required((value) => name_message(value, ctx.doc.personal_commitment?.promiser))],
    },
    {
      key: 'identity_card_number',
      label: '身份证号',
      placeholder: '身份证号',
      span: 8,
      props: { maxlength: 18, onKeydown: (event) => event.key === 'Enter' && event.preventDefault() },
      rules: [required(id_number_message)],
      on_change: (row) => id_number_step(row),
    },
    select('gender', '性别', '性别', 8, { rules: [required_rule('性别')] }),
    {
      key: 'birthday',
      label: '出生日期',
      widget: 'date',
      span: 8,
      props: { format: 'yyyy年M月d日' },
      rules: [required((value) => birthday_message(value, Date.now()))],
    },
    select('political_outlook', '政治面貌', '政治面貌', 8, { rules: [required_rule('政治面貌')] }),
    {
      key: 'date_of_join',
      label: '入党时间',
      widget: 'month',
      span: 8,
      disabled: (row) => !PARTY_OUTLOOKS.includes(row.political_outlook),
      props: {
        actions: ['confirm'],
        'update-value-on-close': true,
        'default-calendar-start-time': JOIN_PICKER_START,
        'is-date-disabled': (ms) => {
          const year = new Date(ms).getFullYear()
          return year < 1990 || year > new Date().getFullYear()
        },
      },
      rules: (row) => [message_rule(() => date_of_join_message(row, Date.now()))],
    },
    {
      key: 'explain',
      label: '关于入党时间的情况说明',
      widget: 'textarea',
      placeholder: '如有未满18岁入党，预备党员时间超过1年等情况，请说明。',
      span: 16,
      shown: (row) => explain_shown(row, Date.now()),
      props: { rows: 3, maxlength: 200, 'show-count': true },
    },
    select('marital_status', '婚姻状况', '婚姻状况', 8, { rules: [required_rule('婚姻状况')] }),
    with_other_text(select('ethnic_group', '民族', '民族', 8, { rules: [required_rule('民族')] })),
  ]

  // The empty photo box itself shows the rule's message: no feedback line under it, which
  // would stand right above the field below the box and read as that field's.
  const photo = [
    custom('photo', '本人国考报名用照片', 24, { rules: [required(photo_message)], item: { 'show-feedback': false } }),
  ]

  const measure = (key, label, placeholder, message) => ({
    key, label, widget: 'number', placeholder, span: 8,
    // Whole numbers: the form prints height and weight as integers.
    props: { precision: 0 },
    rules: [required(message)],
  })
  const phone = (key, label, placeholder, is_required) => ({
    key, label, placeholder, span: 8,
    rules: (row) => [message_rule(() => phone_messages(row)[key], { required: is_required })],
  })

  const contacts = [
    select('religious_belief', '宗教信仰', '宗教信仰', 8, { rules: [required_rule('宗教信仰')] }),
    measure('height', '身高(Cm)', '身高(厘米)', height_message),
    measure('weight', '体重(Kg)', '体重(公斤)', weight_message),
    phone('mobile_phone', '本人手机号码', '本人手机号码', true),
    phone('backup_mobile_phone', '本人备用手机号码', '本人备用手机号码', false),
    phone('emergency_phone', '紧急联系电话（父母、老师、朋友）', '父母、老师、朋友联系方式', false),
    custom('native_place', '籍贯', 8, { rules: [required_rule('籍贯')] }),
    city('hukou_location', '户籍所在地', '选择或检索户籍所在地', '户籍所在地', 8, { rules: [required_rule('户籍地')] }),
    city('place_of_origin', '生源地', '选择或检索生源地', '生源地', 8, { rules: [required_rule('生源地')] }),
  ]

  // A choice among the school's colleges or campuses, or a text input when it has none.
  const branch = (key, label, choices, placeholder, extra = {}) => ({
    key, label, widget: () => (page[choices].length > 0 ? 'select' : 'text'), options: () => page[choices],
    placeholder, span: 6, ...extra,
  })
  const education = [
    {
      key: 'university',
      label: '毕业院校（下拉选择或输入名称查询，如无选项，请选择其他并手工录入）',
      widget: 'cascader',
      options: 'universities',
      placeholder: '按学校名称查询或其他',
      span: 12,
      props: { 'show-path': false },
      rules: (row, ctx) => [required(() => university_message(row, cv_rows(ctx)))],
      on_change: (row) => page.choose_school(university_step(row, university_code)),
      below: [{ key: 'university_name', placeholder: '毕业院校名称', shown: (row) => row.university === OTHER }],
    },
    branch('school_department', '学院/系', 'colleges', '学院 / 系', { rules: [required_rule('院系')] }),
    branch('school_campus', '校区', 'campuses', '校区'),
    {
      key: 'major',
      label: '专业（下拉选择或输入名称查询，如无选项，请选择其他并手工录入）',
      widget: 'cascader',
      options: 'majors',
      placeholder: '专业',
      span: 18,
      rules: [required_rule('专业')],
      on_change: (row) => major_step(row),
      below: [
        { key: 'major_name', placeholder: '专业名称', shown: (row) => last_path_segment(row.major) === OTHER },
        { key: 'major_specialty', placeholder: '专业方向' },
      ],
    },
    city('campus_city', '校区所在城市', '选择或检索', '校区所在城市', 6),
    select('education_degree', '学历', '最高学历学位', 12, {
      rules: (_row, ctx) => [required((value) => education_degree_message(value, cv_rows(ctx), degree_order()))],
      on_change: (row) => degree_step(row),
    }),
    with_other_text(
      select('degree_category', '学位类别（如无法选择，请选择其他并手工录入）', '学术型学位类别', 12),
      '专业学位类别(手填)',
    ),
    select('degree_level', '学位级别', '级别', 12),
    with_other_text(select('training_method', '培养方式', '培养方式', 12, { rules: [required_rule('培养方式')] }), '其他方式'),
  ]

  const languages = [custom('language_ability', '语言能力（包括外语和少数民族语言，如无法匹配，请选择其他，并手动输入）', 24)]

  const health = [
    select('color_weakness', '色盲色弱', '有无色盲色弱', 6, { rules: [required_rule('有无色弱色盲')] }),
    select('disability', '残疾', '有无残疾', 6, { rules: [required_rule('有无残疾')] }),
    select('chronic_disease', '疾病', '有无慢性、先天性疾病', 6, { rules: [required_rule('有无先天性、慢性疾病')] }),
    select('surgical_history', '手术史', '有无严重疾病手术史', 6, { rules: [required_rule('有无严重疾病手术史')] }),
  ]

  return { intention, personal, photo, contacts, education, languages, health }
}

/** The native place's two widgets, drawn side by side in the field `native_place`. */
export const NATIVE_PROVINCE = Object.freeze({
  key: 'native_place_province',
  widget: 'cascader',
  options: 'short_provinces',
  placeholder: '选择/检索',
  props: { separator: '' },
  on_change: (row) => native_place_step(row),
})
export const NATIVE_CITY = Object.freeze({ key: 'native_place_city', placeholder: '市/县' })

/** The language pairs' two widgets. */
export const LANGUAGE_METHOD = Object.freeze({
  key: 'method',
  widget: 'cascader',
  options: 'language_ability',
  placeholder: '语言/考试',
})
export const LANGUAGE_LEVEL = Object.freeze({ key: 'level', placeholder: '语言熟练程度' })

/** The choices the page opens with: the switches from the stored fields, the school's branches. */
export function opening_state(info) {
  const switches = {}
  for (const key of OTHER_TEXT_KEYS) switches[key] = info[key]
  return {
    switches,
    colleges: college_options(info.university_name),
    campuses: campus_options(info.university_name),
  }
}
