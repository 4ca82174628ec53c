// Builds the option entries the widgets take ({label, value, key?, children?}) from the
// reference tables. Tree entries below the top level store their path ("a/b/c"), except
// schools and qualifications, which store their bare name.
import { short_city_name, short_province_name } from '@/lib/region_names.js'

export const other_option = Object.freeze({ label: '其他', key: '其他', value: '其他' })

export const name_entry = (name) => ({ label: name, key: name, value: name })
export const plain_entry = (text) => ({ label: text, value: text })
const path_entry = (label, path) => ({ label, key: path, value: path })

/** A tree node; one with nothing under it is a leaf and has no children. */
function tree_node(name, children) {
  return children.length > 0 ? { ...name_entry(name), children } : name_entry(name)
}

export function deep_freeze(entries) {
  for (const entry of entries) {
    if (entry.children) deep_freeze(entry.children)
    Object.freeze(entry)
  }
  return Object.freeze(entries)
}

// 香港, 澳门 and 台湾 are listed as parts of China, and China's entries come first.
const CHINESE_REGIONS = Object.freeze({ 香港: '中国香港', 澳门: '中国澳门', 台湾: '中国台湾' })

export function build_country_list(country_table) {
  const names = country_table.map((row) => CHINESE_REGIONS[row.cnname] ?? row.cnname)
  const chinese = names.filter((name) => name.startsWith('中国'))
  const others = names.filter((name) => !name.startsWith('中国'))
  return [...chinese, ...others].map(name_entry)
}

/** all_cities with full names, or short_cities with short ones (short = true). */
export function build_city_tree(province_table, city_table, corps, short) {
  const province_label = short ? short_province_name : (name) => name
  const city_label = short ? short_city_name : (name) => name
  const nodes = province_table.map((province) => {
    const name = province_label(province.name)
    const cities = city_table
      .filter((city) => city.province === province.province && !city.name.includes('-'))
      .map((city) => {
        const label = city_label(city.name)
        return path_entry(label, `${name}/${label}`)
      })
    return tree_node(name, cities)
  })
  // The Corps sits after 新疆 and before 台湾, 香港 and 澳门, the last three provinces.
  const corps_node_name = short ? corps.name.short : corps.name.full
  const corps_node = tree_node(corps_node_name, corps.cities.map((label) => path_entry(label, `${corps_node_name}/${label}`)))
  return [...nodes.slice(0, -3), corps_node, ...nodes.slice(-3), other_option]
}

/** Schools store their bare name; the key adds the institution code in parentheses. */
export function build_university_tree(university_table) {
  return [
    ...university_table.map((group) => tree_node(group.category, group.children.map((school) => ({
      label: school.学校名称,
      key: `${school.学校名称}(${school.学校标识码})`,
      value: school.学校名称,
    })))),
    other_option,
  ]
}

/** discipline / class / major; every class ends with its own "其他". */
export function build_major_tree(major_table) {
  return major_table.map((discipline) => {
    const d = discipline.category
    const classes = new Map()
    for (const major of discipline.children) {
      const c = major.专业类别
      if (!classes.has(c)) classes.set(c, [])
      classes.get(c).push(major.专业名称)
    }
    return tree_node(d, [...classes].map(([c, majors]) => ({
      ...path_entry(c, `${d}/${c}`),
      children: [...majors, '其他'].map((m) => path_entry(m, `${d}/${c}/${m}`)),
    })))
  })
}

export function build_language_tree(language_table) {
  return language_table.map(({ language, tests }) =>
    tree_node(language, tests.map((test) => path_entry(test, `${language}/${test}`))))
}

export function build_qualification_tree(qualification_table) {
  return [
    ...qualification_table.map((group) =>
      tree_node(group.category, group.children.map((row) => name_entry(row.职业资格名称)))),
    other_option,
  ]
}

/** The lists built from the converted tables (see option_lists.js), frozen. */
export function build_table_lists(tables, province_table, corps) {
  return {
    all_countries: deep_freeze(build_country_list(tables.country_table)),
    all_cities: deep_freeze(build_city_tree(province_table, tables.city_table, corps, false)),
    short_cities: deep_freeze(build_city_tree(province_table, tables.city_table, corps, true)),
    universities: deep_freeze(build_university_tree(tables.university_table)),
    majors: deep_freeze(build_major_tree(tables.major_table)),
  }
}

/** The colleges or campuses of a school from a name → names map, or [] when it has none. */
export function branch_options(map, school_name) {
  if (typeof school_name !== 'string' || !Object.hasOwn(map, school_name)) return []
  return [...map[school_name].map(name_entry), other_option]
}
