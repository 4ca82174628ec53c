// Field rules of the basic-information section. Each answers the failure message for a
// value, or '' when it passes; they take what they compare against as arguments.
import { id_birth_parts, validate_id_number } from '@/lib/id_card.js'
import { is_present } from '@/lib/form_helpers.js'

export const DAY_MS = 86_400_000
const is_blank = (v) => v === undefined || v === null || v === ''

export function name_message(name, promiser) {
  if (!is_present(name)) return '姓名为必填项'
  if (name !== promiser) return '姓名必须与本人承诺中的承诺人姓名一致'
  return ''
}

export function id_number_message(text) {
  return validate_id_number(text).message
}

export function birthday_message(ms, now = Date.now()) {
  if (!is_present(ms)) return '生日为必填项'
  if (new Date(ms).getFullYear() <= 1949 || !(ms < now)) return '请填入真实的时间'
  return ''
}

export function duplicate_province_message(value, provinces) {
  if (is_blank(value)) return ''
  return provinces.filter((p) => p === value).length > 1 ? '省份选择重复' : ''
}

export function photo_message(photo) {
  return is_present(photo) ? '' : '国考报名照片为必填项，请上传照片'
}

function measure_message(value, what, low) {
  if (value === undefined || value === null || value === '' || value === 0) return `${what}为必填项`
  if (typeof value !== 'number' || Number.isNaN(value)) return '请填入数字'
  if (!(value > low && value < 300)) return `请填入真实${what}`
  return ''
}
export const height_message = (value) => measure_message(value, '身高', 50)
export const weight_message = (value) => measure_message(value, '体重', 30)

// "1", a second and third digit of the numbering plan, then 8 digits.
export const MOBILE_NUMBER = /^1(?:3\d|4[014-9]|5[0-35-9]|6[25-7]|7[0-8]|8\d|9[0-35-9])\d{8}$/

/** The three phone fields' messages: own number required, backup optional, no two equal. */
export function phone_messages(info) {
  const mobile = info.mobile_phone ?? ''
  const backup = info.backup_mobile_phone ?? ''
  const emergency = info.emergency_phone ?? ''
  const repeated = (own, ...others) => others.includes(own)
  let mobile_message = ''
  if (mobile === '') mobile_message = '手机号码为必填项'
  else if (!MOBILE_NUMBER.test(mobile)) mobile_message = '请输入正确的手机号'
  else if (repeated(mobile, backup, emergency)) mobile_message = '电话号码重复'
  let backup_message = ''
  if (backup !== '') {
    if (!MOBILE_NUMBER.test(backup)) backup_message = '请输入正确的手机号'
    else if (repeated(backup, mobile, emergency)) backup_message = '电话号码重复'
  }
  const emergency_message = emergency !== '' && repeated(emergency, mobile, backup) ? '电话号码重复' : ''
  return { mobile_phone: mobile_message, backup_mobile_phone: backup_message, emergency_phone: emergency_message }
}

/** Local midnight of the birth date in the ID number; NaN when it cannot be read. */
export function id_birth_ms(id) {
  if (is_blank(id)) return NaN
  const [year, month, day] = id_birth_parts(id)
  return new Date(year, month - 1, day).getTime()
}

export const PARTY_MEMBER = '中共党员'
export const PROBATIONARY_MEMBER = '中共预备党员'
// Eighteen years less the leap days and a margin.
export const ADULT_AGE_DAYS = 365 * 18 - 40
const PROBATION_DAYS = 365
const PROBATION_OVERDUE_DAYS = 396

/** Age at joining and days since joining; NaN where a date is missing. */
export function party_days(info, now = Date.now()) {
  const join = is_blank(info.date_of_join) ? NaN : info.date_of_join
  return { age: (join - id_birth_ms(info.identity_card_number)) / DAY_MS, since: (now - join) / DAY_MS }
}

/** Whether the page shows the explanation of the date of joining. */
export function explain_shown(info, now = Date.now()) {
  const { age, since } = party_days(info, now)
  if (info.political_outlook === PARTY_MEMBER) return age < ADULT_AGE_DAYS
  if (info.political_outlook === PROBATIONARY_MEMBER) return since > PROBATION_OVERDUE_DAYS
  return false
}

export function date_of_join_message(info, now = Date.now()) {
  const join = info.date_of_join
  if (is_blank(join)) return ''
  const birth = id_birth_ms(info.identity_card_number)
  if ((!Number.isNaN(birth) && !(join > birth)) || !(join < now)) return '请填入真实的时间'
  const { age, since } = party_days(info, now)
  const explained = is_present(info.explain)
  if (info.political_outlook === PARTY_MEMBER) {
    if (since < PROBATION_DAYS) return '入党时间小于1年，政治面貌应选择中共预备党员'
    if (age < ADULT_AGE_DAYS && !explained) return '未满18岁入党，请填写相关情况说明'
  } else if (info.political_outlook === PROBATIONARY_MEMBER) {
    if (since > PROBATION_OVERDUE_DAYS && !explained) return '入党大于1年，政治面貌仍为中共预备党员'
  }
  return ''
}

export const HIGHER_EDUCATION = '高等教育'

/** The higher-education rows of the CV, the one ending latest first (ties keep their order). */
export function latest_higher_education(cv_rows) {
  const end = (row) => Number(Array.isArray(row?.from_to) ? row.from_to[1] : 0) || 0
  return (cv_rows ?? []).filter((row) => row?.status === HIGHER_EDUCATION).sort((a, b) => end(b) - end(a))
}

export function university_message(info, cv_rows) {
  if (!is_present(info.university) || !is_present(info.university_name)) return '毕业院校为必填项'
  const [latest] = latest_higher_education(cv_rows)
  if (latest && info.university !== latest.school) return '毕业院校必须与履历中最高学历的毕业院校一致'
  return ''
}

/** degree_order: the degree list, highest first. */
export function education_degree_message(degree, cv_rows, degree_order) {
  if (!is_present(degree)) return '学历为必填项'
  const ranks = (cv_rows ?? []).map((row) => degree_order.indexOf(row?.education_period)).filter((i) => i >= 0)
  if (ranks.length > 0 && degree_order.indexOf(degree) > Math.min(...ranks)) return '填写的学历低于简历中的最高学历'
  return ''
}
