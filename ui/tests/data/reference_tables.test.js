import { describe, expect, it } from 'vitest'
import city_table from '@/data/tables/city_table.json'
import country_table from '@/data/tables/country_table.json'
import major_table from '@/data/tables/major_table.json'
import university_table from '@/data/tables/university_table.json'
import { language_table } from '@/data/tables/language_table.js'
import { province_table } from '@/data/tables/province_table.js'
import { qualification_table } from '@/data/tables/qualification_table.js'
import { short_city_name } from '@/lib/region_names.js'

const COUNTY_LEVEL = ['429000', '469000', '659000', '419000']

describe('city_table', () => {
  it('has the prefecture rows in code order and the four county-level rows last', () => {
    expect(city_table).toHaveLength(338)
    const head = city_table.slice(0, -4)
    expect(head.map((r) => r.code)).toEqual(head.map((r) => r.code).toSorted())
    expect(city_table.slice(-4).map((r) => r.code)).toEqual(COUNTY_LEVEL)
    expect(city_table.filter((r) => r.name.includes('-')).map((r) => r.code)).toEqual(COUNTY_LEVEL)
    expect(city_table.at(-1).name).toBe('河南省-省直辖县级行政区划')
    expect(city_table.filter((r) => r.code !== `${r.province}${r.city}00`)).toEqual([])
  })

  it.each([
    [0, { code: '130100', name: '石家庄市', province: '13', city: '01' }],
    [city_table.length - 5, { code: '654300', name: '阿勒泰地区', province: '65', city: '43' }],
  ])('row %i', (at, row) => {
    expect(city_table[at]).toEqual(row)
  })

  it.each([
    { code: '133100', name: '雄安新区', province: '13', city: '31' },
    { code: '152500', name: '锡林郭勒盟', province: '15', city: '25' },
    { code: '222400', name: '延边朝鲜族自治州', province: '22', city: '24' },
  ])('holds $code $name', (row) => {
    expect(city_table).toContainEqual(row)
  })

  it('has the cities per province that the trees use', () => {
    const used = {}
    for (const r of city_table) if (!r.name.includes('-')) used[r.province] = (used[r.province] ?? 0) + 1
    const by_name = Object.fromEntries(province_table.map((p) => [p.name, used[p.province] ?? 0]))
    expect(by_name).toEqual({
      北京市: 0, 天津市: 0, 河北省: 12, 山西省: 11, 内蒙古自治区: 12, 辽宁省: 14, 吉林省: 9, 黑龙江省: 13,
      上海市: 0, 江苏省: 13, 浙江省: 11, 安徽省: 16, 福建省: 9, 江西省: 11, 山东省: 16, 河南省: 17, 湖北省: 13,
      湖南省: 14, 广东省: 21, 广西壮族自治区: 14, 海南省: 4, 重庆市: 0, 四川省: 21, 贵州省: 9, 云南省: 16,
      西藏自治区: 7, 陕西省: 10, 甘肃省: 14, 青海省: 8, 宁夏回族自治区: 5, 新疆维吾尔自治区: 14,
      台湾省: 0, 香港特别行政区: 0, 澳门特别行政区: 0,
    })
  })

  it('gives 338 different short names, shortening only the 30 autonomous prefectures further', () => {
    const shorts = city_table.map((r) => short_city_name(r.name))
    expect(new Set(shorts).size).toBe(338)
    const ending = /(自治州|市|地区)$/
    const further = city_table.filter((r) => short_city_name(r.name) !== r.name.replace(ending, ''))
    expect(further).toHaveLength(30)
    expect(further.every((r) => r.name.endsWith('自治州'))).toBe(true)
  })
})

describe('province_table', () => {
  it('has 34 rows in the list order, with codes from the two digits', () => {
    expect(province_table).toHaveLength(34)
    expect(province_table.map((p) => p.province).join(' ')).toBe(
      '11 12 13 14 15 21 22 23 31 32 33 34 35 36 37 41 42 43 44 45 46 50 51 52 53 54 61 62 63 64 65 71 81 82')
    for (const p of province_table) expect(p.code).toBe(`${p.province}0000`)
    expect(province_table.slice(-3).map((p) => p.name)).toEqual(['台湾省', '香港特别行政区', '澳门特别行政区'])
  })
})

describe('country_table', () => {
  it('numbers 244 rows by their place, 69 without a full name', () => {
    expect(country_table).toHaveLength(244)
    expect(country_table.map((r) => r.id)).toEqual(country_table.map((_, i) => i + 1))
    expect(country_table.filter((r) => r.fullname === '')).toHaveLength(69)
    expect(new Set(country_table.map((r) => r.alpha2)).size).toBe(244)
  })

  it.each([
    [1, '阿富汗', 'Afghanistan', 'AF', 'AFG', 4],
    [45, '中国', 'China', 'CN', 'CHN', 156],
    [98, '香港', 'Hong Kong', 'HK', 'HKG', 344],
    [129, '澳门', 'Macao', 'MO', 'MAC', 446],
    [213, '台湾', 'Taiwan (Province of China)', 'TW', 'TWN', 158],
    [244, '津巴布韦', 'Zimbabwe', 'ZW', 'ZWE', 716],
  ])('row %i is %s', (id, cnname, name, alpha2, alpha3, numeric) => {
    expect(country_table[id - 1]).toMatchObject({ id, cnname, name, alpha2, alpha3, numeric })
  })

  it('gives 台湾 an empty full name and 香港 and 澳门 theirs', () => {
    expect(country_table[212].fullname).toBe('')
    expect(country_table[97].fullname).not.toBe('')
    expect(country_table[128].fullname).not.toBe('')
  })
})

describe('university_table', () => {
  const schools = university_table.flatMap((g) => g.children)
  const coded = schools.filter((s) => s.学校标识码 !== '')

  it('has the 31 mainland province groups in province order', () => {
    expect(university_table.map((g) => g.category)).toEqual(province_table.slice(0, 31).map((p) => p.name))
  })

  it('numbers the 2756 coded schools 1 to 2756 through the groups', () => {
    expect(coded).toHaveLength(2756)
    expect(coded.filter((s, i) => s.序号 !== String(i + 1))).toEqual([])
    expect(new Set(coded.map((s) => s.学校标识码)).size).toBe(2756)
    const remarks = ['', '民办', '中外合作办学', '内地与港澳台地区合作办学']
    expect(coded.filter((s) => !/^\d{10}$/.test(s.学校标识码) || !['本科', '专科'].includes(s.办学层次)
      || !remarks.includes(s.备注))).toEqual([])
  })

  it('starts with 北京大学', () => {
    expect(schools[0]).toEqual({
      序号: '1', 学校名称: '北京大学', 学校标识码: '4111010001', 主管部门: '教育部', 所在地: '北京市', 办学层次: '本科', 备注: '',
    })
  })

  it.each([
    ['湖南省', '2757', '国防科技大学'],
    ['新疆维吾尔自治区', '2768', '中国石油大学(克拉玛依校区)'],
  ])('places the uncoded school of %s last in its group', (province, number, name) => {
    const group = university_table.find((g) => g.category === province)
    expect(group.children.at(-1)).toEqual({
      序号: number, 学校名称: name, 学校标识码: '', 主管部门: '', 所在地: '', 办学层次: '', 备注: '',
    })
  })

  it('holds exactly these two uncoded schools, and seven names with ASCII parentheses', () => {
    expect(schools.filter((s) => s.学校标识码 === '').map((s) => s.学校名称))
      .toEqual(['国防科技大学', '中国石油大学(克拉玛依校区)'])
    expect(schools.filter((s) => s.学校名称.includes('(')).map((s) => s.学校名称).toSorted()).toEqual([
      '中国地质大学(北京)', '中国地质大学(武汉)', '中国石油大学(克拉玛依校区)', '中国石油大学(北京)',
      '中国石油大学(华东)', '中国矿业大学(北京)', '香港中文大学(深圳)',
    ].toSorted())
    expect(schools.some((s) => /[（）]/.test(s.学校名称))).toBe(false)
  })
})

describe('major_table', () => {
  const majors = major_table.flatMap((d) => d.children)

  it('orders the disciplines as the catalogue does, 交叉学科 last and no 军事学', () => {
    expect(major_table.map((d) => d.category)).toEqual([
      '哲学', '经济学', '法学', '教育学', '文学', '历史学', '理学', '工学', '农学', '医学', '管理学', '艺术学', '交叉学科',
    ])
    expect(major_table.flatMap((d) => d.children.filter((m) => m.门类 !== d.category))).toEqual([])
  })

  it('numbers the majors over the whole table and keeps each class together', () => {
    expect(majors.filter((m, i) => m.序号 !== String(i + 1))).toEqual([])
    const classes = majors.map((m) => `${m.门类}/${m.专业类别}`)
    const runs = classes.filter((c, i) => c !== classes[i - 1])
    expect(new Set(runs).size).toBe(runs.length)
    expect(runs).toHaveLength(93)
    expect(majors).toHaveLength(883)
  })

  it.each([
    { 序号: '1', 门类: '哲学', 专业类别: '哲学类', 专业名称: '哲学' },
    { 门类: '艺术学', 专业类别: '设计学类', 专业名称: '包装设计' },
    { 门类: '工学', 专业类别: '计算机类', 专业名称: '软件工程' },
  ])('holds $门类/$专业类别/$专业名称', (row) => {
    expect(majors).toContainEqual(expect.objectContaining(row))
  })
})

describe('qualification_table', () => {
  it('has 59 and 13 qualifications numbered per group', () => {
    expect(qualification_table.map((g) => [g.category, g.children.length])).toEqual([
      ['专业技术人员职业资格', 59], ['技能人员职业资格', 13],
    ])
    for (const g of qualification_table) g.children.forEach((q, i) => expect(q.序号).toBe(String(i + 1)))
    const names = qualification_table.flatMap((g) => g.children.map((q) => q.职业资格名称))
    expect(new Set(names).size).toBe(72)
    expect(names).toContain('轨道交通 运输服务人员')
    expect([names[0], names[58], names[59], names[71]]).toEqual(['教师资格', '翻译专业资格', '焊工', '家畜繁殖员'])
  })
})

describe('language_table', () => {
  it('has 119 languages, eight with tests, 哈萨克语 twice and 其他 last', () => {
    expect(language_table).toHaveLength(119)
    expect(language_table.filter((l) => l.tests.length > 0).map((l) => l.language)).toEqual([
      '英语', '俄语', '法语', '日语', '西班牙语', '德语', '意大利语', '阿拉伯语',
    ])
    expect(language_table.filter((l) => l.language === '哈萨克语')).toHaveLength(2)
    expect(new Set(language_table.map((l) => l.language)).size).toBe(118)
    expect(language_table.at(-1)).toEqual({ language: '其他', tests: [] })
    expect(language_table[8].language).toBe('藏语')
  })

  it('keeps the test names as written', () => {
    const italian = language_table.find((l) => l.language === '意大利语').tests
    expect(italian).toEqual([
      '意大利专业考试', '翻译专业资格水平考试', '锡耶那（CILS）', '佩鲁贾（CELI）', '罗马第三大学( IT - ele.IT )', '但丁(PLIDA)', '其他',
    ])
    for (const l of language_table) if (l.tests.length) expect(l.tests.at(-1)).toBe('其他')
  })
})
