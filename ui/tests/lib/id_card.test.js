import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  id_age,
  id_birth_parts,
  id_check_digit_ok,
  is_known_region_code,
  validate_id_number,
} from '@/lib/id_card.js'
import { make_id, with_wrong_check, ymd } from '../support/id_numbers.js'

// Fixed local clock: 15 June 2025, noon (local time, whatever the zone).
const TODAY = [2025, 6, 15]

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date(TODAY[0], TODAY[1] - 1, TODAY[2], 12, 0, 0))
})
afterEach(() => {
  vi.useRealTimers()
})

const ADULT = make_id('110105', ymd(1990, 3, 7))

describe('validate_id_number', () => {
  it.each([
    ['absent', undefined, '身份证号为必填项'],
    ['null', null, '身份证号为必填项'],
    ['empty', '', '身份证号为必填项'],
    ['old 15-character form', '110105900307123', '请输入18位的身份证号'],
    ['16 characters', ADULT.slice(0, 16), '身份证号格式不对'],
    ['17 characters', ADULT.slice(0, 17), '身份证号格式不对'],
    ['19 characters', ADULT + '1', '身份证号格式不对'],
    ['leading zero', '0' + ADULT.slice(1), '身份证号格式不对'],
    ['birth year starting with 0', make_id('110105', '09900307'), '身份证号格式不对'],
    ['month 13', make_id('110105', '19901307'), '身份证号格式不对'],
    ['day 32', make_id('110105', '19900332'), '身份证号格式不对'],
    ['letter inside', ADULT.slice(0, 8) + 'A' + ADULT.slice(9), '身份证号格式不对'],
    ['blank around', ` ${ADULT}`, '身份证号格式不对'],
    ['too young, bad region and check digit', with_wrong_check(make_id('100105', ymd(2010, 1, 1))), '身份证年龄必须大于18岁'],
    ['too old, bad region', make_id('720105', ymd(1950, 1, 1)), '身份证年龄必须小于60岁'],
    ['region 10', make_id('100105', ymd(1990, 3, 7)), '行政区划代码错误'],
    ['region 72', make_id('720105', ymd(1990, 3, 7)), '行政区划代码错误'],
    ['wrong check digit', with_wrong_check(ADULT), '身份证校验码错误'],
  ])('refuses %s', (_name, text, message) => {
    expect(validate_id_number(text)).toEqual({ result: false, message })
  })

  it.each([
    ['a plain adult', ADULT],
    ['region 91', make_id('910105', ymd(1990, 3, 7))],
    ['month 00 and day 00', make_id('110105', '19900000')],
    ['a check character X', '11010519791231004X'],
    ['the oldest age accepted', make_id('650102', ymd(1965, 1, 1))],
  ])('accepts %s', (_name, id) => {
    expect(validate_id_number(id)).toEqual({ result: true, message: '' })
  })

  it('insists on an upper-case X', () => {
    // 17 digits weighing to remainder 2 call for X.
    const upper = '11010519791231004X'
    expect(upper.endsWith('X')).toBe(true)
    expect(validate_id_number(upper).result).toBe(true)
    expect(validate_id_number(upper.slice(0, 17) + 'x')).toEqual({ result: false, message: '身份证号格式不对' })
    expect(validate_id_number(upper.slice(0, 17) + '2')).toEqual({ result: false, message: '身份证校验码错误' })
  })

  it.each([
    ['turns 18 today', ymd(2007, 6, 15), true, ''],
    ['turns 18 tomorrow', ymd(2007, 6, 16), false, '身份证年龄必须大于18岁'],
    ['turned 18 yesterday', ymd(2007, 6, 14), true, ''],
    ['turns 18 next month', ymd(2007, 7, 1), false, '身份证年龄必须大于18岁'],
    ['is 60 and turns 61 tomorrow', ymd(1964, 6, 16), true, ''],
    ['turns 61 today', ymd(1964, 6, 15), false, '身份证年龄必须小于60岁'],
    ['turned 60 today', ymd(1965, 6, 15), true, ''],
  ])('age boundary: a holder who %s', (_name, birth, result, message) => {
    expect(validate_id_number(make_id('330106', birth))).toEqual({ result, message })
  })

  it('counts age by the local calendar date, at both ends of the day', () => {
    const id = make_id('330106', ymd(2007, 6, 15))
    vi.setSystemTime(new Date(2025, 5, 14, 23, 59, 59))
    expect(validate_id_number(id).message).toBe('身份证年龄必须大于18岁')
    vi.setSystemTime(new Date(2025, 5, 15, 0, 0, 0))
    expect(validate_id_number(id).result).toBe(true)
  })

  it('never throws on odd input', () => {
    for (const value of [0, 12345, {}, [], true]) {
      expect(() => validate_id_number(value)).not.toThrow()
      expect(validate_id_number(value).result).toBe(false)
    }
  })
})

describe('id_age', () => {
  it.each([
    [ymd(2000, 6, 15), 25],
    [ymd(2000, 6, 16), 24],
    [ymd(2000, 5, 31), 25],
    [ymd(2000, 12, 31), 24],
    [ymd(2000, 1, 1), 25],
  ])('born %s is %i', (birth, age) => {
    expect(id_age(make_id('110105', birth))).toBe(age)
  })
})

describe('id_check_digit_ok and is_known_region_code', () => {
  it.each([
    ['11010519491231002X', true],
    ['11010519491231002x', true],
    ['440524188001010014', true],
    ['440524188001010015', false],
    ['110105194912310020', false],
  ])('%s -> %s', (id, ok) => {
    expect(id_check_digit_ok(id)).toBe(ok)
  })

  it('knows exactly the 35 region codes', () => {
    const known = []
    for (let i = 10; i < 100; i++) if (is_known_region_code(String(i))) known.push(String(i))
    expect(known).toEqual([
      '11', '12', '13', '14', '15', '21', '22', '23', '31', '32', '33', '34', '35', '36', '37',
      '41', '42', '43', '44', '45', '46', '50', '51', '52', '53', '54', '61', '62', '63', '64',
      '65', '71', '81', '82', '91',
    ])
    expect(is_known_region_code('1')).toBe(false)
  })
})

describe('id_birth_parts', () => {
  it('reads year, month (from 1) and day without validating', () => {
    expect(id_birth_parts('11010519900307123X')).toEqual([1990, 3, 7])
    expect(id_birth_parts('11010519901299')).toEqual([1990, 12, 99])
    expect(id_birth_parts('11010520000000')).toEqual([2000, 0, 0])
  })
})
