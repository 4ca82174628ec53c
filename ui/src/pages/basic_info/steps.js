// Values the basic-information page derives from what the candidate chose or typed.
// Each step changes the section object in place, as the widgets do.
import { code_in_paren, last_path_segment } from '@/lib/option_text.js'

export const JOB_SLOTS = 5
export const job_province_key = (i) => `job_province${i}`

/** Whole number at [from, to) of the text; an empty or non-numeric piece reads 0. */
function number_at(text, from, to) {
  const n = parseInt(text.slice(from, to), 10)
  return Number.isNaN(n) ? 0 : n
}

/**
 * Local midnight of the date at positions 7-10, 11-12, 13-14. The calendar carries
 * over (month 0 is December of the year before, day 0 the last day of the month
 * before) and a year below 100 means 1900 plus it, as the Date constructor does.
 */
export function birthday_from_id(text) {
  const s = String(text ?? '')
  return new Date(number_at(s, 6, 10), number_at(s, 10, 12) - 1, number_at(s, 12, 14)).getTime()
}

/** "女" for an even 17th digit or a text shorter than 17 characters. */
export function gender_from_id(text) {
  const s = String(text ?? '')
  if (s.length < 17) return '女'
  return '02468'.includes(s[16]) ? '女' : '男'
}

const is_empty_measure = (v) => v === undefined || v === null || v === 0

export const DEFAULT_MEASURES = Object.freeze({
  男: { height: 170, weight: 60 },
  女: { height: 160, weight: 50 },
})

/** On every change of the ID number: birthday, gender, and height/weight when empty. */
export function id_number_step(info) {
  const id = info.identity_card_number
  info.birthday = birthday_from_id(id)
  info.gender = gender_from_id(id)
  const defaults = DEFAULT_MEASURES[info.gender]
  if (is_empty_measure(info.weight)) info.weight = defaults.weight
  if (is_empty_measure(info.height)) info.height = defaults.height
}

/** The five province slots in order; an unchosen slot is null. */
export function job_provinces_of(info) {
  return Array.from({ length: JOB_SLOTS }, (_, i) => info[job_province_key(i)] ?? null)
}

// A city belongs to a province when it is the province itself or lies under it, so
// that 新疆 does not claim the cities of 新疆兵团.
const belongs_to = (value, province) => value === province || value.startsWith(province + '/')

/** Top-level nodes of the city tree whose label is one of the chosen provinces. */
export function preferred_city_options(short_cities, provinces) {
  const chosen = new Set(provinces.filter(Boolean))
  return (short_cities ?? []).filter((node) => chosen.has(node.label))
}

/**
 * Keeps the preferred cities of every province still chosen, slot by slot; a province
 * with none of its cities chosen contributes its own node, so all its cities show chosen.
 */
export function prune_preferred_cities(preferred, provinces, options) {
  const cities = Array.isArray(preferred) ? preferred : []
  const result = []
  for (const p of provinces) {
    if (!p) continue
    const kept = cities.filter((c) => typeof c === 'string' && belongs_to(c, p))
    if (kept.length > 0) result.push(...kept)
    else for (const node of options) if (belongs_to(node.key, p)) result.push(node.key)
  }
  return result
}

/** On a change of a province slot; the page then rebuilds its form and checks. */
export function intention_step(info, short_cities) {
  const provinces = job_provinces_of(info)
  info.job_provinces = provinces
  info.preferred_city = prune_preferred_cities(
    info.preferred_city,
    provinces,
    preferred_city_options(short_cities, provinces),
  )
  info.job_locals = [...provinces]
}

export const OTHER = '其他'

/**
 * On a change of the university: its name and code from the chosen entry (the value is
 * the whole school name, the code comes from the entry's key), department and campus
 * dropped. Answers the name whose college and campus choices the page offers.
 */
export function university_step(info, university_code) {
  const value = info.university
  if (value === OTHER) {
    info.university_name = ''
    info.university_code = ''
  } else {
    info.university_name = value ?? ''
    info.university_code = value ? university_code(value) ?? '' : ''
  }
  delete info.school_department
  delete info.school_campus
  return info.university_name
}

/** On a change of the major: its name and code, or empty fields for one typed by hand. */
export function major_step(info) {
  const segment = last_path_segment(info.major) ?? ''
  if (segment === OTHER) {
    info.major_category1 = ''
    info.major_category2 = ''
    info.major_name = ''
    info.major_code = ''
  } else {
    info.major_name = segment
    info.major_code = code_in_paren(info.major)
  }
}

export const DEGREE_LEVELS = Object.freeze({
  '研究生（博士）': '博士',
  '研究生（硕士）': '硕士',
  大学本科: '学士',
  大学专科: '无',
})

/** On a change of the degree; a cleared degree keeps the level. */
export function degree_step(info) {
  const level = DEGREE_LEVELS[info.education_degree]
  if (level !== undefined) info.degree_level = level
}

export const MUNICIPALITIES = Object.freeze(['北京', '天津', '上海', '重庆'])

/** On a change of the native province: a municipality is its own city. */
export function native_place_step(info) {
  const province = info.native_place_province
  info.native_place_city = MUNICIPALITIES.includes(province) ? province : ''
  info.native_place = province ?? ''
}
