import { describe, expect, it } from 'vitest'
import {
  DAY_MS,
  birthday_message,
  date_of_join_message,
  duplicate_province_message,
  education_degree_message,
  explain_shown,
  height_message,
  id_number_message,
  name_message,
  phone_messages,
  photo_message,
  university_message,
  weight_message,
} from '@/pages/basic_info/rules.js'
import { make_id, ymd } from '../support/id_numbers.js'

// A fixed local clock: 15 June 2025, noon, in whatever zone the run uses.
const NOW = new Date(2025, 5, 15, 12, 0, 0).getTime()
const ID = make_id('110105', ymd(1990, 3, 7))
const BIRTH = new Date(1990, 2, 7).getTime()

describe('name, ID number, birthday, photo, provinces', () => {
  it.each([
    ['王小明', '王小明', ''],
    ['', '王小明', '姓名为必填项'],
    [undefined, '王小明', '姓名为必填项'],
    ['王小明 ', '王小明', '姓名必须与本人承诺中的承诺人姓名一致'],
    ['王小明', '王晓明', '姓名必须与本人承诺中的承诺人姓名一致'],
  ])('name %j with promiser %j', (name, promiser, message) => {
    expect(name_message(name, promiser)).toBe(message)
  })

  it('the ID number gives the check\'s own message', () => {
    expect(id_number_message('')).toBe('身份证号为必填项')
    expect(id_number_message('110105900307123')).toBe('请输入18位的身份证号')
    expect(id_number_message(ID.slice(0, 17) + 'x')).toBe('身份证号格式不对')
  })

  it.each([
    ['empty', null, '生日为必填项'],
    ['absent', undefined, '生日为必填项'],
    ['the last day of 1949', new Date(1949, 11, 31).getTime(), '请填入真实的时间'],
    ['the first day of 1950', new Date(1950, 0, 1).getTime(), ''],
    ['now', NOW, '请填入真实的时间'],
    ['a millisecond before now', NOW - 1, ''],
  ])('birthday %s', (_name, ms, message) => {
    expect(birthday_message(ms, NOW)).toBe(message)
  })

  it('photo is required', () => {
    expect(photo_message('')).toBe('国考报名照片为必填项，请上传照片')
    expect(photo_message(undefined)).toBe('国考报名照片为必填项，请上传照片')
    expect(photo_message('data:image/jpeg;base64,AAAA')).toBe('')
  })

  it('the same province in two slots fails both', () => {
    const provinces = ['河北', null, '河北', '北京', null]
    expect(provinces.map((p) => duplicate_province_message(p, provinces))).toEqual(['省份选择重复', '', '省份选择重复', '', ''])
  })
})

describe('height and weight', () => {
  it.each([
    [undefined, '身高为必填项'],
    [null, '身高为必填项'],
    [0, '身高为必填项'],
    ['170', '请填入数字'],
    [Number.NaN, '请填入数字'],
    [50, '请填入真实身高'],
    [51, ''],
    [299, ''],
    [300, '请填入真实身高'],
    [-170, '请填入真实身高'],
  ])('height %j', (value, message) => {
    expect(height_message(value)).toBe(message)
  })

  it.each([
    [0, '体重为必填项'],
    [30, '请填入真实体重'],
    [31, ''],
    [299, ''],
    [300, '请填入真实体重'],
  ])('weight %j', (value, message) => {
    expect(weight_message(value)).toBe(message)
  })
})

describe('phone numbers', () => {
  // Second and third digits of mobile numbers in service, as the allowed list names them.
  const ALLOWED = new Set([
    ...range(30, 39), 40, 41, 44, 45, 46, 47, 48, 49, ...range(50, 53), ...range(55, 59),
    62, 65, 66, 67, ...range(70, 78), ...range(80, 89), ...range(90, 93), ...range(95, 99),
  ])
  function range(a, b) {
    return Array.from({ length: b - a + 1 }, (_, i) => a + i)
  }

  it('accepts exactly the listed prefixes', () => {
    const accepted = []
    for (let p = 0; p < 100; p++) {
      const number = `1${String(p).padStart(2, '0')}12345678`
      if (phone_messages({ mobile_phone: number }).mobile_phone === '') accepted.push(p)
    }
    expect(accepted).toEqual([...ALLOWED].sort((a, b) => a - b))
    expect(accepted).not.toContain(54)
    expect(accepted).not.toContain(94)
    expect(accepted).toContain(45)
    expect(accepted).toContain(99)
  })

  it.each([
    ['', '手机号码为必填项'],
    ['1381234567', '请输入正确的手机号'],
    ['138123456789', '请输入正确的手机号'],
    ['2381234567 ', '请输入正确的手机号'],
    ['1381234567a', '请输入正确的手机号'],
    [' 13812345678', '请输入正确的手机号'],
    ['15412345678', '请输入正确的手机号'],
    ['19412345678', '请输入正确的手机号'],
    ['14512345678', ''],
    ['19912345678', ''],
  ])('own number %j', (number, message) => {
    expect(phone_messages({ mobile_phone: number }).mobile_phone).toBe(message)
  })

  it.each([
    ['only the own number', { mobile_phone: '13812345678' }, ['', '', '']],
    ['backup and emergency empty texts', { mobile_phone: '13812345678', backup_mobile_phone: '', emergency_phone: '' }, ['', '', '']],
    ['own and emergency equal', { mobile_phone: '13812345678', emergency_phone: '13812345678' }, ['电话号码重复', '', '电话号码重复']],
    ['own and backup equal', { mobile_phone: '13812345678', backup_mobile_phone: '13812345678' }, ['电话号码重复', '电话号码重复', '']],
    ['backup and emergency equal', { mobile_phone: '13812345678', backup_mobile_phone: '13912345678', emergency_phone: '13912345678' }, ['', '电话号码重复', '电话号码重复']],
    ['a bad backup number', { mobile_phone: '13812345678', backup_mobile_phone: '12345' }, ['', '请输入正确的手机号', '']],
    ['emergency takes any text', { mobile_phone: '13812345678', emergency_phone: '010-12345678' }, ['', '', '']],
    ['emergency equal to an empty own number', { emergency_phone: '' }, ['手机号码为必填项', '', '']],
  ])('%s', (_name, info, [mobile, backup, emergency]) => {
    expect(phone_messages(info)).toEqual({ mobile_phone: mobile, backup_mobile_phone: backup, emergency_phone: emergency })
  })
})

describe('date of joining the party', () => {
  const info = (outlook, join, extra = {}) => ({
    identity_card_number: ID,
    political_outlook: outlook,
    date_of_join: join,
    ...extra,
  })
  const days_ago = (n) => NOW - n * DAY_MS
  const at_age = (days) => BIRTH + days * DAY_MS

  it.each([
    ['cleared (null)', info('中共党员', null), '', false],
    ['absent', info('中共党员', undefined), '', false],
    ['before the birth date', info('群众', BIRTH - DAY_MS), '请填入真实的时间', false],
    ['on the birth date', info('群众', BIRTH), '请填入真实的时间', false],
    ['now', info('中共党员', NOW), '请填入真实的时间', false],
    ['after now', info('中共预备党员', NOW + DAY_MS), '请填入真实的时间', false],
    ['no ID number: the birth test is skipped', info('群众', new Date(1950, 0, 1).getTime(), { identity_card_number: '' }), '', false],
    ['member who joined 200 days ago', info('中共党员', days_ago(200)), '入党时间小于1年，政治面貌应选择中共预备党员', false],
    ['member who joined 364 days ago', info('中共党员', days_ago(364)), '入党时间小于1年，政治面貌应选择中共预备党员', false],
    ['member who joined 365 days ago', info('中共党员', days_ago(365)), '', false],
    ['member who joined under age', info('中共党员', at_age(6000)), '未满18岁入党，请填写相关情况说明', true],
    ['member who joined under age, explained', info('中共党员', at_age(6000), { explain: '说明' }), '', true],
    ['member who joined a day short of the age', info('中共党员', at_age(6529)), '未满18岁入党，请填写相关情况说明', true],
    ['member who joined at the age', info('中共党员', at_age(6530)), '', false],
    ['probationary member for 400 days', info('中共预备党员', days_ago(400)), '入党大于1年，政治面貌仍为中共预备党员', true],
    ['probationary member for 400 days, explained', info('中共预备党员', days_ago(400), { explain: '说明' }), '', true],
    ['probationary member for 396 days', info('中共预备党员', days_ago(396)), '', false],
    ['probationary member for 200 days', info('中共预备党员', days_ago(200)), '', false],
    ['a member of the youth league with a date', info('共青团员', days_ago(200)), '', false],
  ])('%s', (_name, given, message, shown) => {
    expect(date_of_join_message(given, NOW)).toBe(message)
    expect(explain_shown(given, NOW)).toBe(shown)
  })

  it('the explanation stays shown while it is typed', () => {
    const given = info('中共预备党员', days_ago(400))
    for (const text of ['', '说', '说明']) {
      given.explain = text
      expect(explain_shown(given, NOW)).toBe(true)
    }
    expect(date_of_join_message(given, NOW)).toBe('')
  })
})

describe('university and degree against the CV', () => {
  const row = (school, end, period = '大学本科') => ({ status: '高等教育', school, from_to: [end - 1, end], education_period: period })

  it.each([
    ['no university', { university: null, university_name: '' }, [], '毕业院校为必填项'],
    ['"其他" without a typed name', { university: '其他', university_name: '' }, [], '毕业院校为必填项'],
    ['no higher-education row', { university: '清华大学', university_name: '清华大学' }, [{ status: '基础教育', school: '某中学', from_to: [1, 9] }], ''],
    ['the latest row matches', { university: '北京大学', university_name: '北京大学' }, [row('清华大学', 10), row('北京大学', 20)], ''],
    ['the latest row differs', { university: '清华大学', university_name: '清华大学' }, [row('清华大学', 10), row('北京大学', 20)], '毕业院校必须与履历中最高学历的毕业院校一致'],
    ['equal ends keep the list order', { university: '清华大学', university_name: '清华大学' }, [row('清华大学', 20), row('北京大学', 20)], ''],
    ['a row without from_to counts as 0', { university: '北京大学', university_name: '北京大学' }, [{ status: '高等教育', school: '清华大学' }, row('北京大学', 5)], ''],
  ])('%s', (_name, info, cv, message) => {
    expect(university_message(info, cv)).toBe(message)
  })

  const ORDER = ['研究生（博士）', '研究生（硕士）', '大学本科', '大学专科']
  it.each([
    ['empty', null, [], '学历为必填项'],
    ['no CV rows', '大学专科', [], ''],
    ['below the CV\'s master', '大学本科', [row('a', 1, '大学本科'), row('b', 2, '研究生（硕士）')], '填写的学历低于简历中的最高学历'],
    ['equal to it', '研究生（硕士）', [row('b', 2, '研究生（硕士）')], ''],
    ['above it', '研究生（博士）', [row('b', 2, '研究生（硕士）')], ''],
    ['periods outside the list are ignored', '大学专科', [{ status: '基础教育', education_period: '高中生' }], ''],
  ])('degree: %s', (_name, degree, cv, message) => {
    expect(education_degree_message(degree, cv, ORDER)).toBe(message)
  })
})
