import { describe, expect, it } from 'vitest'
import {
  birthday_from_id,
  degree_step,
  gender_from_id,
  id_number_step,
  intention_step,
  major_step,
  native_place_step,
  prune_preferred_cities,
  university_step,
} from '@/pages/basic_info/steps.js'
import { make_id, ymd } from '../support/id_numbers.js'

const local_date = (ms) => {
  const d = new Date(ms)
  return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()]
}

const WOMAN = make_id('110105', ymd(1990, 3, 7), '124')
const MAN = make_id('110105', ymd(1990, 3, 7), '123')

describe('birthday from the ID number', () => {
  it.each([
    ['a whole number', WOMAN, [1990, 3, 7]],
    ['the last day of a year', make_id('110105', ymd(1979, 12, 31)), [1979, 12, 31]],
    ['month 00: December of the year before', '110105' + '19900007', [1989, 12, 7]],
    ['day 00: the last day of the month before', '110105' + '19900300', [1990, 2, 28]],
    ['day 00 of March in a leap year', '110105' + '20000300', [2000, 2, 29]],
    ['day 31 of February carries into March', '110105' + '19900231', [1990, 3, 3]],
    ['month 13 carries into the next year', '110105' + '19901301', [1991, 1, 1]],
    ['only the year typed', '1101051990', [1989, 11, 30]],
    ['a two-digit year means the 1900s', '11010599', [1998, 11, 30]],
    ['the first character only', '1', [1899, 11, 30]],
    ['nothing', '', [1899, 11, 30]],
  ])('%s', (_name, id, [y, m, d]) => {
    expect(local_date(birthday_from_id(id))).toEqual([y, m, d, 0, 0])
  })

  it('is local midnight in this zone', () => {
    const ms = birthday_from_id(make_id('110105', ymd(2000, 1, 1)))
    expect(ms).toBe(new Date(2000, 0, 1).getTime())
    if (process.env.TZ === 'Asia/Shanghai') expect(ms).toBe(946656000000)
    if (process.env.TZ === 'America/New_York') expect(ms).toBe(946702800000)
  })
})

describe('gender from the ID number', () => {
  it.each([
    [WOMAN, '女'],
    [MAN, '男'],
    ['1101051990030712', '女'],
    ['11010519900307120', '女'],
    ['11010519900307129', '男'],
    ['1101051990030712X', '男'],
    ['', '女'],
  ])('%s -> %s', (id, gender) => {
    expect(gender_from_id(id)).toBe(gender)
  })
})

describe('ID-number step', () => {
  it('fills birthday, gender and the defaults of empty measures', () => {
    const info = { identity_card_number: WOMAN }
    id_number_step(info)
    expect(info).toMatchObject({ gender: '女', height: 160, weight: 50 })
    expect(local_date(info.birthday)).toEqual([1990, 3, 7, 0, 0])
  })

  it('keeps measures already there and fills null or 0', () => {
    const info = { identity_card_number: MAN, height: 175, weight: 0 }
    id_number_step(info)
    expect(info).toMatchObject({ gender: '男', height: 175, weight: 60 })
    const other = { identity_card_number: MAN, height: null, weight: 72 }
    id_number_step(other)
    expect(other).toMatchObject({ height: 170, weight: 72 })
  })

  it('typed from the first character: a woman at once, a man later keeps her measures', () => {
    const info = {}
    for (let n = 1; n <= MAN.length; n++) {
      info.identity_card_number = MAN.slice(0, n)
      id_number_step(info)
      if (n === 1) expect(info).toMatchObject({ gender: '女', height: 160, weight: 50 })
    }
    expect(info).toMatchObject({ gender: '男', height: 160, weight: 50 })
  })
})

const SHORT_CITIES = [
  { label: '北京', value: '北京', key: '北京' },
  {
    label: '河北',
    value: '河北',
    key: '河北',
    children: ['石家庄', '唐山', '保定'].map((c) => ({ label: c, value: `河北/${c}`, key: `河北/${c}` })),
  },
  {
    label: '新疆',
    value: '新疆',
    key: '新疆',
    children: ['乌鲁木齐', '克拉玛依'].map((c) => ({ label: c, value: `新疆/${c}`, key: `新疆/${c}` })),
  },
  {
    label: '新疆兵团',
    value: '新疆兵团',
    key: '新疆兵团',
    children: ['第一师阿拉尔市', '第八师石河子市'].map((c) => ({ label: c, value: `新疆兵团/${c}`, key: `新疆兵团/${c}` })),
  },
  { label: '其他', value: '其他', key: '其他' },
]

function slots(...provinces) {
  const info = {}
  provinces.forEach((p, i) => {
    if (p !== undefined) info[`job_province${i}`] = p
  })
  return info
}

describe('intention step', () => {
  it('a newly chosen province contributes its node; the lists follow the slots', () => {
    const info = slots('河北')
    intention_step(info, SHORT_CITIES)
    expect(info.job_provinces).toEqual(['河北', null, null, null, null])
    expect(info.job_locals).toEqual(info.job_provinces)
    expect(info.job_locals).not.toBe(info.job_provinces)
    expect(info.preferred_city).toEqual(['河北'])
  })

  it('keeps the remaining cities of a province after one was removed, and drops them with the province', () => {
    const info = slots('河北')
    info.preferred_city = ['河北/石家庄', '河北/保定']
    info.job_province1 = '北京'
    intention_step(info, SHORT_CITIES)
    expect(info.preferred_city).toEqual(['河北/石家庄', '河北/保定', '北京'])
    info.job_province0 = null
    intention_step(info, SHORT_CITIES)
    expect(info.preferred_city).toEqual(['北京'])
    expect(info.job_provinces).toEqual([null, '北京', null, null, null])
  })

  it('新疆 does not claim the cities of 新疆兵团', () => {
    const info = slots('新疆兵团', '新疆')
    info.preferred_city = ['新疆兵团/第八师石河子市']
    intention_step(info, SHORT_CITIES)
    expect(info.preferred_city).toEqual(['新疆兵团/第八师石河子市', '新疆'])
  })

  it.each([
    ['absent list', undefined, ['河北'], ['河北']],
    ['empty slots add nothing', [], [null, '', undefined], []],
    ['order of the slots, then of the list', ['河北/唐山', '北京', '河北/石家庄'], ['北京', '河北'], ['北京', '河北/唐山', '河北/石家庄']],
    ['a province outside the tree adds nothing', [], ['火星'], []],
    ['a city of a province no longer chosen goes', ['新疆/乌鲁木齐'], ['新疆兵团'], ['新疆兵团']],
  ])('pruning: %s', (_name, preferred, provinces, expected) => {
    const options = SHORT_CITIES.filter((n) => provinces.includes(n.label))
    expect(prune_preferred_cities(preferred, provinces, options)).toEqual(expected)
  })
})

describe('university step', () => {
  const codes = { 北京大学: '4111010001', '中国石油大学(华东)': '4137010425' }
  const code_of = (value) => codes[value] ?? ''

  it('takes the whole school name and its code, and drops department and campus', () => {
    const info = { university: '中国石油大学(华东)', school_department: 'x', school_campus: 'y' }
    expect(university_step(info, code_of)).toBe('中国石油大学(华东)')
    expect(info).toEqual({ university: '中国石油大学(华东)', university_name: '中国石油大学(华东)', university_code: '4137010425' })
  })

  it.each([
    ['其他', { university_name: '', university_code: '' }],
    [null, { university_name: '', university_code: '' }],
    ['没有代码的学校', { university_name: '没有代码的学校', university_code: '' }],
  ])('%s', (university, expected) => {
    const info = { university, university_name: 'old', university_code: '1' }
    university_step(info, code_of)
    expect(info).toMatchObject(expected)
  })
})

describe('major and degree steps', () => {
  it.each([
    ['工学/计算机类/软件工程', { major_name: '软件工程', major_code: '' }],
    ['工学/计算机类/其他', { major_name: '', major_code: '', major_category1: '', major_category2: '' }],
    ['其他', { major_name: '', major_code: '' }],
    [null, { major_name: '', major_code: '' }],
  ])('major %s', (major, expected) => {
    const info = { major, major_name: 'old', major_code: 'old', major_category1: 'a', major_category2: 'b' }
    major_step(info)
    expect(info).toMatchObject(expected)
  })

  it.each([
    ['研究生（博士）', '博士'],
    ['研究生（硕士）', '硕士'],
    ['大学本科', '学士'],
    ['大学专科', '无'],
    [null, 'kept'],
  ])('degree %s sets the level %s', (degree, level) => {
    const info = { education_degree: degree, degree_level: 'kept' }
    degree_step(info)
    expect(info.degree_level).toBe(level)
  })
})

describe('native place step', () => {
  it.each([
    ['北京', '北京', '北京'],
    ['重庆', '重庆', '重庆'],
    ['河北', '', '河北'],
    [null, '', ''],
  ])('%s', (province, city, place) => {
    const info = { native_place_province: province, native_place_city: '保定' }
    native_place_step(info)
    expect(info).toMatchObject({ native_place_city: city, native_place: place })
  })
})
