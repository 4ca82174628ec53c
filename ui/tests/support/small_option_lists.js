// A small stand-in for @/data/option_lists.js, for page tests:
//   vi.mock('@/data/option_lists.js', () => import('../support/small_option_lists.js'))
// Schools keep the real form: the value is the bare name, the key adds the code.
const flat = (...names) => names.map((n) => ({ label: n, value: n }))
const other = { label: '其他', key: '其他', value: '其他' }
const school = (name, code) => ({ label: name, key: `${name}(${code})`, value: name })

export const other_option = other

export const option_lists = {
  all_countries: flat('中国', '中国香港', '中国澳门', '中国台湾', '日本', '美国'),
  universities: [
    { label: '北京市', key: '北京市', value: '北京市', children: [school('北京大学', '4111010001')] },
    { label: '山东省', key: '山东省', value: '山东省', children: [school('中国石油大学(华东)', '4137010425')] },
    other,
  ],
  student_work_level: flat('全国学联', '校级组织', '班级组织'),
  career_qualification: [
    { label: '专业技术人员职业资格', key: '专业技术人员职业资格', value: '专业技术人员职业资格', children: flat('注册会计师', '法律职业资格') },
    other,
  ],
  honor_level: flat('校级奖励', '省部级奖励', '国家级奖励'),
  punishment_type: flat('警告', '记过', '其他'),
  oversea_reason_type: flat('公派留学', '因私留学', '校际交换', '工作（因私）', '工作（因公）', '旅游', '其他'),
}

export const option_lists_ready = Promise.resolve(option_lists)

const keys = new Map(option_lists.universities.flatMap((g) => g.children ?? []).map((s) => [s.value, s.key]))

export function university_code(value) {
  const key = keys.get(value)
  return key ? key.slice(key.lastIndexOf('(') + 1, -1) : ''
}
