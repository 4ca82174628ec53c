import { beforeAll, describe, expect, it } from 'vitest'
import {
  campus_options, college_options, option_lists, option_lists_ready, other_option, university_code,
} from '@/data/option_lists.js'
import university_table from '@/data/tables/university_table.json'
import { code_in_paren, last_path_segment, name_before_paren } from '@/lib/option_text.js'
import { entries, leaves_under_nodes, node } from './tree_walk.js'

const L = option_lists
const labels = (list) => list.map((e) => e.label)

// The lists filled from the separately loaded tables: present from the start, empty until ready.
const LATE = ['all_countries', 'all_cities', 'short_cities', 'universities', 'majors']

describe('before the tables have loaded', () => {
  it('has every member, the late ones as the same arrays that are filled later', async () => {
    const before = Object.fromEntries(LATE.map((name) => [name, L[name]]))
    expect(Object.keys(L)).toHaveLength(45)
    await option_lists_ready
    for (const name of LATE) {
      expect(L[name]).toBe(before[name])
      expect(L[name].length).toBeGreaterThan(0)
    }
  })
})

describe('option_lists', () => {
  beforeAll(() => option_lists_ready)

  const FLAT = [
    'yesno', 'haveornot', 'job_hq', 'job_hq_institution', 'gender', 'political_outlook', 'education_degree',
    'degree_level', 'comply_adjustment', 'religious_belief', 'color_weakness', 'disability', 'chronic_disease',
    'surgical_history', 'student_work_level', 'training_method', 'honor_level', 'punishment_type', 'location_type',
    'vitae_status', 'basic_education_period', 'higher_education_period', 'qualification_status',
    'organization_type', 'oversea_reason_type', 'passport_type', 'appellation', 'relative', 'sino_foreign',
    'associate_to_bachelor', 'full_time', 'minority_test',
  ]
  const WITH_KEYS = ['locals', 'all_countries', 'provinces', 'short_provinces', 'ethnic_group', 'marital_status', 'degree_category']
  const TREES = ['all_cities', 'short_cities', 'universities', 'majors', 'language_ability', 'career_qualification']

  it('holds the 45 lists in their order', () => {
    expect(Object.keys(L)).toEqual([
      'yesno', 'haveornot', 'job_hq', 'job_hq_institution', 'locals', 'all_countries', 'provinces', 'short_provinces',
      'all_cities', 'short_cities', 'gender', 'ethnic_group', 'political_outlook', 'education_degree', 'degree_level',
      'comply_adjustment', 'marital_status', 'religious_belief', 'color_weakness', 'disability', 'chronic_disease',
      'surgical_history', 'universities', 'majors', 'degree_category', 'language_ability', 'student_work_level',
      'training_method', 'honor_level', 'punishment_type', 'location_type', 'vitae_status', 'basic_education_period',
      'higher_education_period', 'career_qualification', 'qualification_status', 'organization_type',
      'oversea_reason_type', 'passport_type', 'appellation', 'relative', 'sino_foreign', 'associate_to_bachelor',
      'full_time', 'minority_test',
    ])
    expect([...FLAT, ...WITH_KEYS, ...TREES].toSorted()).toEqual(Object.keys(L).toSorted())
  })

  it.each(FLAT)('%s is flat without keys', (name) => {
    expect(L[name].filter((e) => Object.keys(e).toSorted().join() !== 'label,value'
      || (name !== 'vitae_status' && e.label !== e.value))).toEqual([])
  })

  it.each(WITH_KEYS)('%s is flat with keys', (name) => {
    expect(L[name]).toEqual(L[name].map((e) => ({ label: e.value, key: e.value, value: e.value })))
  })

  it.each(TREES)('%s: every entry has a key, children only when non-empty, unique values', (name) => {
    const all = [...entries(L[name])].map(({ entry }) => entry)
    expect(all.filter((e) => [e.label, e.key, e.value].some((t) => typeof t !== 'string')
      || ('children' in e && !(e.children.length > 0)))).toEqual([])
    const values = all.map((e) => e.value)
    const seen = new Set()
    const repeated = values.filter((v) => seen.has(v) || !seen.add(v))
    expect(repeated).toEqual(name === 'language_ability' ? ['哈萨克语'] : [])
  })

  it('cannot be changed by a page', () => {
    expect(Object.isFrozen(L)).toBe(true)
    for (const list of Object.values(L)) {
      expect(Object.isFrozen(list)).toBe(true)
      expect([...entries(list)].filter(({ entry }) => !Object.isFrozen(entry))).toEqual([])
    }
  })

  // One row per edge case: [what, check over the built lists].
  it.each([
    ['all_countries begins with China and its regions, then 阿富汗', () => {
      expect(labels(L.all_countries.slice(0, 5))).toEqual(['中国', '中国香港', '中国澳门', '中国台湾', '阿富汗'])
      expect(labels(L.all_countries).filter((n) => ['香港', '澳门', '台湾'].includes(n))).toEqual([])
      expect(L.all_countries).toHaveLength(244)
    }],
    ['short_cities: 新疆兵团 between 新疆 and 台湾, 其他 last, 北京 a leaf', () => {
      const top = labels(L.short_cities)
      expect(top.slice(top.indexOf('新疆'), top.indexOf('新疆') + 3)).toEqual(['新疆', '新疆兵团', '台湾'])
      expect(top.slice(-4)).toEqual(['台湾', '香港', '澳门', '其他'])
      expect(L.short_cities.at(-1)).toBe(other_option)
      expect(node(L.short_cities, '北京')).toEqual({ label: '北京', key: '北京', value: '北京' })
    }],
    ['short_cities: 黔东南 under 贵州, 南京 under 江苏', () => {
      expect(node(L.short_cities, '贵州').children).toContainEqual({ label: '黔东南', key: '贵州/黔东南', value: '贵州/黔东南' })
      expect(node(L.short_cities, '江苏').children).toContainEqual({ label: '南京', key: '江苏/南京', value: '江苏/南京' })
    }],
    ['no entry of either city tree holds "-"', () => {
      for (const tree of [L.all_cities, L.short_cities]) {
        expect([...entries(tree)].filter(({ entry }) => `${entry.label}${entry.key}${entry.value}`.includes('-'))).toEqual([])
      }
    }],
    ['every class of majors ends with its 其他; degree_category ends with 其他', () => {
      for (const discipline of L.majors) {
        for (const cls of discipline.children) {
          expect(cls.children.at(-1)).toEqual({ label: '其他', key: `${cls.value}/其他`, value: `${cls.value}/其他` })
          expect(last_path_segment(cls.children.at(-1).value)).toBe('其他')
        }
      }
      expect(L.degree_category.at(-1)).toEqual(other_option)
    }],
    ['a school stores its name without code, 中国石油大学(华东) with its own parentheses', () => {
      const school = node(L.universities, '山东省').children.find((s) => s.label === '中国石油大学(华东)')
      expect(school).toEqual({ label: '中国石油大学(华东)', key: '中国石油大学(华东)(4137010425)', value: '中国石油大学(华东)' })
      expect(node(L.universities, '北京市').children[0])
        .toEqual({ label: '北京大学', key: '北京大学(4111010001)', value: '北京大学' })
    }],
    ['college_options and campus_options of a school missing from the maps are empty', () => {
      for (const name of ['某某职业学院', '北京大学', '', undefined, null, 'toString', '__proto__']) {
        expect(college_options(name)).toEqual([])
        expect(campus_options(name)).toEqual([])
      }
    }],
    ['vitae_status shows the long label and stores 基础教育', () => {
      expect(L.vitae_status[0]).toEqual({ label: '基础教育（小学、初中、高中）', value: '基础教育' })
      expect(L.vitae_status.slice(1).every((e) => e.label === e.value)).toBe(true)
    }],
  ])('%s', (_what, check) => check())

  it.each([
    ['all_cities', 36, 346],
    ['short_cities', 36, 346],
    ['universities', 32, 2758],
    ['majors', 13, 976],
    ['career_qualification', 3, 72],
  ])('%s has %i top-level entries and %i leaves under them', (name, top, leaves) => {
    expect(L[name]).toHaveLength(top)
    expect(leaves_under_nodes(L[name])).toHaveLength(leaves)
  })

  it('builds the city trees as paths of full and of short names', () => {
    expect(node(L.all_cities, '河北省').children[0]).toEqual({ label: '石家庄市', key: '河北省/石家庄市', value: '河北省/石家庄市' })
    expect(node(L.short_cities, '河北').children[0]).toEqual({ label: '石家庄', key: '河北/石家庄', value: '河北/石家庄' })
    expect(node(L.short_cities, '吉林').children).toContainEqual({ label: '延边', key: '吉林/延边', value: '吉林/延边' })
    expect(node(L.short_cities, '内蒙古').children).toContainEqual(
      { label: '锡林郭勒盟', key: '内蒙古/锡林郭勒盟', value: '内蒙古/锡林郭勒盟' })
    expect(labels(node(L.all_cities, '河北省').children)).toContain('雄安新区')
    const top = labels(L.all_cities)
    expect(top.slice(0, 3)).toEqual(['北京市', '天津市', '河北省'])
    expect(top.slice(-6)).toEqual(['新疆维吾尔自治区', '新疆建设兵团', '台湾省', '香港特别行政区', '澳门特别行政区', '其他'])
  })

  it.each([
    ['all_cities', '新疆建设兵团'],
    ['short_cities', '新疆兵团'],
  ])('%s carries the 12 Corps cities unshortened under %s', (name, corps) => {
    const children = node(L[name], corps).children
    expect(labels(children)).toEqual([
      '第一师阿拉尔市', '第二师铁门关市', '第三师图木舒克市', '第四师可克达拉市', '第五师双河市', '第六师五家渠市',
      '第七师胡杨河市', '第八师石河子市', '第九师白杨市', '第十师北屯市', '第十三师新星市', '第十四师昆玉市',
    ])
    for (const c of children) expect(c.value).toBe(`${corps}/${c.label}`)
  })

  it('builds majors as discipline/class/major paths', () => {
    const first = L.majors[0]
    expect(first).toMatchObject({ label: '哲学', key: '哲学', value: '哲学' })
    expect(first.children[0]).toMatchObject({ label: '哲学类', key: '哲学/哲学类', value: '哲学/哲学类' })
    expect(first.children[0].children[0]).toEqual({ label: '哲学', key: '哲学/哲学类/哲学', value: '哲学/哲学类/哲学' })
    const design = node(node(L.majors, '艺术学').children, '设计学类')
    expect(design.children).toContainEqual({ label: '包装设计', key: '艺术学/设计学类/包装设计', value: '艺术学/设计学类/包装设计' })
    expect(labels(L.majors).at(-1)).toBe('交叉学科')
    expect(labels(L.majors)).not.toContain('军事学')
    expect(L.majors).not.toContainEqual(other_option)
  })

  it('keeps the thirteen degree disciplines', () => {
    expect(labels(L.degree_category)).toEqual([
      '哲学', '经济学', '法学', '教育学', '文学', '历史学', '理学', '工学', '农学', '医学', '军事学', '管理学', '艺术学', '其他',
    ])
  })

  it('builds language_ability from the languages and their tests', () => {
    expect(L.language_ability).toHaveLength(119)
    expect(L.language_ability[0].children[0]).toEqual({ label: '大学英语四级CET-4', key: '英语/大学英语四级CET-4', value: '英语/大学英语四级CET-4' })
    expect(node(L.language_ability, '藏语')).toEqual({ label: '藏语', key: '藏语', value: '藏语' })
    expect(L.language_ability.filter((e) => e.value === '哈萨克语')).toEqual([
      { label: '哈萨克语', key: '哈萨克语', value: '哈萨克语' }, { label: '哈萨克语', key: '哈萨克语', value: '哈萨克语' },
    ])
  })

  it('builds career_qualification with bare names and 其他 last', () => {
    expect(L.career_qualification[0].children[0]).toEqual({ label: '教师资格', key: '教师资格', value: '教师资格' })
    expect(L.career_qualification.at(-1)).toBe(other_option)
  })

  it.each([
    ['locals', 32, '北京', '新疆兵团'],
    ['provinces', 34, '北京市', '澳门特别行政区'],
    ['short_provinces', 35, '北京', '新疆建设兵团'],
    ['ethnic_group', 57, '汉族', '其他'],
    ['marital_status', 6, '未婚', '再婚'],
  ])('%s has %i entries from %s to %s', (name, count, first, last) => {
    expect(L[name]).toHaveLength(count)
    expect([L[name][0].value, L[name].at(-1).value]).toEqual([first, last])
  })

  it('lists the provinces of origin without 台湾, 香港 and 澳门', () => {
    expect(labels(L.locals).slice(-3)).toEqual(['宁夏', '新疆', '新疆兵团'])
    expect(labels(L.short_provinces).slice(-4)).toEqual(['台湾', '香港', '澳门', '新疆建设兵团'])
  })

  it.each([
    ['education_degree', ['研究生（博士）', '研究生（硕士）', '大学本科', '大学专科']],
    ['surgical_history', ['无此情况', '有，现已痊愈', '有，正在康复']],
    ['organization_type', ['党政机关', '事业单位', '国有企业', '私营企业', '外（合）资企业', '社会团体', '国际组织', '其它']],
    ['job_hq', ['总部机关（北京）', '总部机关（苏杭）', '不报考总部']],
  ])('%s holds its texts exactly', (name, texts) => {
    expect(labels(L[name])).toEqual(texts)
  })
})

describe('school names and codes', () => {
  beforeAll(() => option_lists_ready)
  const table_schools = university_table.flatMap((g) => g.children)

  it('splits every key back into the stored name and the code', () => {
    const tree_schools = L.universities.flatMap((g) => g.children ?? [])
    expect(tree_schools).toHaveLength(table_schools.length)
    const split = tree_schools.map((school) => [school.value, name_before_paren(school.key), code_in_paren(school.key)])
    expect(split).toEqual(table_schools.map((s) => [s.学校名称, s.学校名称, s.学校标识码]))
  })

  it.each(table_schools.filter((s) => s.学校名称.includes('(')).map((s) => [s.学校名称, s.学校标识码]))(
    'university_code(%s) is "%s"', (name, code) => {
      expect(university_code(name)).toBe(code)
      // Cutting the bare value at "(" would name another school.
      expect(name_before_paren(name)).not.toBe(name)
    })

  it.each([
    ['北京大学', '4111010001'],
    ['国防科技大学', ''],
    ['其他', ''],
    ['某某职业学院', ''],
    ['', ''],
    [undefined, ''],
  ])('university_code(%s) is "%s"', (value, code) => {
    expect(university_code(value)).toBe(code)
  })
})

describe('college_options and campus_options', () => {
  it('offer the listed names in order, then 其他', () => {
    expect(college_options('天津科技大学')).toEqual([
      { label: '机械工程学院', key: '机械工程学院', value: '机械工程学院' },
      { label: '天津职业大学联合培养', key: '天津职业大学联合培养', value: '天津职业大学联合培养' },
      other_option,
    ])
    expect(labels(campus_options('天津科技大学'))).toEqual(['滨海校区', '河西校区', '其他'])
    expect(labels(campus_options('合肥工业大学'))).toEqual(['翡翠湖校区', '屯溪路校区', '宣城校区', '其他'])
    expect(college_options('合肥工业大学')).toEqual([])
  })

  it('answer a new list each time', () => {
    const a = campus_options('合肥工业大学')
    a.pop()
    expect(campus_options('合肥工业大学')).toHaveLength(4)
  })
})
