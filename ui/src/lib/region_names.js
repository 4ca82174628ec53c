// Short province and city names for the option trees.
import { ETHNIC_GROUP_NAMES } from '@/data/ethnic_groups.js'

const AUTONOMOUS_REGIONS = Object.freeze({
  内蒙古自治区: '内蒙古',
  宁夏回族自治区: '宁夏',
  广西壮族自治区: '广西',
  新疆维吾尔自治区: '新疆',
  西藏自治区: '西藏',
})
const PROVINCE_ENDINGS = ['省', '市', '特别行政区']
const CITY_ENDINGS = ['自治州', '市', '地区']
// Cities whose last character is also the short form of 京族, 汉族 or 水族.
const KEEP_WHOLE = new Set(['南京', '武汉', '衡水', '丽水', '天水', '六盘水'])

export function short_province_name(name) {
  if (Object.hasOwn(AUTONOMOUS_REGIONS, name)) return AUTONOMOUS_REGIONS[name]
  for (const ending of PROVINCE_ENDINGS) {
    if (name.endsWith(ending)) return name.slice(0, -ending.length)
  }
  return name
}

function strip_one_group(text) {
  if (KEEP_WHOLE.has(text)) return text
  for (const group of ETHNIC_GROUP_NAMES) {
    for (const form of [group, group.slice(0, -1)]) {
      if (form && text.endsWith(form)) return text.slice(0, -form.length)
    }
  }
  return text
}

export function short_city_name(name) {
  const ending = CITY_ENDINGS.find((e) => name.endsWith(e))
  if (ending === undefined) return name
  let text = name.slice(0, -ending.length)
  for (;;) {
    const next = strip_one_group(text)
    if (next === text) return text
    text = next
  }
}
