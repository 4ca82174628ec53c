// The named option lists every section page binds, built once when this module loads.
//
// The tables converted from public lists (cities, countries, schools, majors) would grow
// the start-up script by more than a quarter (gzip), so they come as a chunk of their own that
// starts loading with this module; the lists built from them exist from the start and
// are filled in place before option_lists_ready resolves. Await it before binding them.
import { ETHNIC_GROUP_NAMES } from '@/data/ethnic_groups.js'
import { corps_cities, corps_name } from '@/data/tables/corps_cities.js'
import { language_table } from '@/data/tables/language_table.js'
import { province_table } from '@/data/tables/province_table.js'
import { qualification_table } from '@/data/tables/qualification_table.js'
import { campus_map, college_map } from '@/data/tables/school_branches.js'
import { degree_disciplines, short_lists, vitae_status } from '@/data/tables/short_lists.js'
import { code_in_paren } from '@/lib/option_text.js'
import { short_province_name } from '@/lib/region_names.js'
import {
  branch_options, build_language_tree, build_qualification_tree, build_table_lists, deep_freeze, name_entry,
  other_option, plain_entry,
} from '@/lib/option_trees.js'

export { other_option }

const flat = (name) => short_lists[name].map(plain_entry)
const with_keys = (names) => names.map(name_entry)
const short_names = province_table.map((p) => short_province_name(p.name))
// Filled when the converted tables have loaded.
const later = () => []

export const option_lists = Object.freeze({
  yesno: flat('yesno'),
  haveornot: flat('haveornot'),
  job_hq: flat('job_hq'),
  job_hq_institution: flat('job_hq_institution'),
  // Where the candidate is from: the 31 provinces of the mainland, then the Corps.
  locals: with_keys([...short_names.slice(0, 31), corps_name.short]),
  all_countries: later(),
  provinces: with_keys(province_table.map((p) => p.name)),
  short_provinces: with_keys([...short_names, corps_name.full]),
  all_cities: later(),
  short_cities: later(),
  gender: flat('gender'),
  ethnic_group: with_keys(ETHNIC_GROUP_NAMES),
  political_outlook: flat('political_outlook'),
  education_degree: flat('education_degree'),
  degree_level: flat('degree_level'),
  comply_adjustment: flat('comply_adjustment'),
  marital_status: with_keys(short_lists.marital_status),
  religious_belief: flat('religious_belief'),
  color_weakness: flat('color_weakness'),
  disability: flat('disability'),
  chronic_disease: flat('chronic_disease'),
  surgical_history: flat('surgical_history'),
  universities: later(),
  majors: later(),
  degree_category: [...with_keys(degree_disciplines), other_option],
  language_ability: build_language_tree(language_table),
  student_work_level: flat('student_work_level'),
  training_method: flat('training_method'),
  honor_level: flat('honor_level'),
  punishment_type: flat('punishment_type'),
  location_type: flat('location_type'),
  vitae_status: vitae_status.map(([label, value]) => ({ label, value })),
  basic_education_period: flat('basic_education_period'),
  higher_education_period: flat('higher_education_period'),
  career_qualification: build_qualification_tree(qualification_table),
  qualification_status: flat('qualification_status'),
  organization_type: flat('organization_type'),
  oversea_reason_type: flat('oversea_reason_type'),
  passport_type: flat('passport_type'),
  appellation: flat('appellation'),
  relative: flat('relative'),
  sino_foreign: flat('sino_foreign'),
  associate_to_bachelor: flat('associate_to_bachelor'),
  full_time: flat('full_time'),
  minority_test: flat('minority_test'),
})

for (const list of Object.values(option_lists)) {
  if (list.length > 0) deep_freeze(list)
}

// School value (its bare name) → entry key "name(code)".
const university_keys = new Map()

export const option_lists_ready = import('@/data/tables/converted_tables.js').then((tables) => {
  const built = build_table_lists(tables, province_table, { name: corps_name, cities: corps_cities })
  for (const [name, entries] of Object.entries(built)) {
    option_lists[name].push(...entries)
    Object.freeze(option_lists[name])
  }
  for (const group of option_lists.universities) {
    for (const school of group.children ?? []) university_keys.set(school.value, school.key)
  }
})
option_lists_ready.catch((error) => console.error('选项数据加载失败', error))

/** The institution code of a listed school, from its value; "" for "其他" or a typed name. */
export function university_code(value) {
  return code_in_paren(university_keys.get(value))
}

export const college_options = (university_name) => branch_options(college_map, university_name)
export const campus_options = (university_name) => branch_options(campus_map, university_name)
