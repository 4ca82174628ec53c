// Resident ID-card number checks (GB 11643-1999, check character by ISO 7064 MOD 11-2).

const MONTH_PART = '(?:0\\d|1[012])'
const DAY_PART = '(?:[012]\\d|3[01])'
export const OLD_ID_FORM = new RegExp(`^[1-9]\\d{7}${MONTH_PART}${DAY_PART}\\d{3}$`)
export const ID_FORM = new RegExp(`^[1-9]\\d{5}[1-9]\\d{3}${MONTH_PART}${DAY_PART}\\d{3}[\\dX]$`)

export const KNOWN_REGION_CODES = Object.freeze([
  '11', '12', '13', '14', '15', '21', '22', '23', '31', '32', '33', '34', '35', '36', '37',
  '41', '42', '43', '44', '45', '46', '50', '51', '52', '53', '54', '61', '62', '63', '64',
  '65', '71', '81', '82', '91',
])

const CHECK_WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
const CHECK_CHARACTERS = ['1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2']

export const MIN_AGE = 18
export const MAX_AGE = 60

/** [year, month (1-12), day] at positions 7-10, 11-12, 13-14; nothing validated. */
export function id_birth_parts(text) {
  const s = String(text ?? '')
  return [parseInt(s.slice(6, 10), 10), parseInt(s.slice(10, 12), 10), parseInt(s.slice(12, 14), 10)]
}

/** Whole years of age today by the local clock; the age rises on the birthday itself. */
export function id_age(number, now = new Date()) {
  const [year, month, day] = id_birth_parts(number)
  const thisMonth = now.getMonth() + 1
  let age = now.getFullYear() - year
  if (thisMonth < month || (thisMonth === month && now.getDate() < day)) age -= 1
  return age
}

export function is_known_region_code(code) {
  return KNOWN_REGION_CODES.includes(code)
}

export function id_check_digit_ok(number) {
  let sum = 0
  for (let i = 0; i < 17; i++) sum += Number(number[i]) * CHECK_WEIGHTS[i]
  return String(number[17]).toUpperCase() === CHECK_CHARACTERS[sum % 11]
}

function refuse(message) {
  return { result: false, message }
}

/** Checks an ID-card number; never throws, answers { result, message }. */
export function validate_id_number(text) {
  if (text === undefined || text === null || text === '') return refuse('身份证号为必填项')
  const s = String(text)
  if (OLD_ID_FORM.test(s)) return refuse('请输入18位的身份证号')
  if (!ID_FORM.test(s)) return refuse('身份证号格式不对')
  const age = id_age(s)
  if (age < MIN_AGE) return refuse('身份证年龄必须大于18岁')
  if (age > MAX_AGE) return refuse('身份证年龄必须小于60岁')
  if (!is_known_region_code(s.slice(0, 2))) return refuse('行政区划代码错误')
  if (!id_check_digit_ok(s)) return refuse('身份证校验码错误')
  return { result: true, message: '' }
}
