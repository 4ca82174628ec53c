// @vitest-environment node
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import {
  TABLES_DIR, build_tables, convert_cities, convert_countries, convert_majors, convert_universities, parse_csv,
} from '../../tools/convert-tables.mjs'

describe('convert-tables', () => {
  it.each(Object.entries(build_tables()))('the committed %s is what the conversion writes', (name, text) => {
    expect(readFileSync(join(TABLES_DIR, name), 'utf8')).toBe(text)
  })

  const city = (code, name) => ({ code, name, province: code.slice(0, 2), city: code.slice(2, 4) })
  const county_rows = ['429000', '469000', '659000', '419000'].map((code) => city(code, 'x-y'))

  it('puts 雄安新区 in code order before the county-level rows', () => {
    const prefectures = Array.from({ length: 334 }, (_, i) => city(String(130100 + i * 100), `c${i}`))
      .filter((r) => r.code !== '133100')
    const table = convert_cities([...prefectures, ...county_rows])
    expect(table.findIndex((r) => r.code === '133100')).toBe(30)
    expect(table[29].code).toBe('133000')
    expect(table[31].code).toBe('133200')
  })

  it.each([
    ['a list that has 雄安新区 already', [city('133100', '雄安新区'), ...county_rows]],
    ['county-level rows not last', [...county_rows, city('130100', 'a')]],
  ])('refuses %s', (_what, rows) => {
    expect(() => convert_cities(rows)).toThrow(/convert-tables/)
  })

  it('refuses a country list whose free places are taken', () => {
    const rows = Array.from({ length: 244 }, (_, i) => ({
      id: i + 1, cnname: 'x', name: 'x', fullname: 'x', alpha2: 'XX', alpha3: 'XXX', numeric: 1,
    }))
    expect(() => convert_countries(rows)).toThrow(/country id 98 is taken/)
  })

  it.each([
    ['a quoted field', 'a,b\n"1",2\n', /quoted/],
    ['another header', 'a,c\n1,2\n', /header/],
    ['a short line', 'a,b\n1\n', /line 2 has 1 fields/],
  ])('refuses CSV with %s', (_what, text, message) => {
    expect(() => parse_csv(text, ['a', 'b'])).toThrow(message)
  })

  const HEADER = '序号,学校名称,学校标识码,主管部门,所在地,办学层次,备注,省份\n'
  it('refuses a school list with a gap in its numbers', () => {
    const csv = `${HEADER}1,甲,4111010001,教育部,北京市,本科,,北京市\n3,乙,4111010002,教育部,北京市,本科,,北京市\n`
    expect(() => convert_universities(csv)).toThrow(/school number 3 at row 2/)
  })

  it('orders the disciplines of the major catalogue and numbers the majors over all', () => {
    const csv = '门类,专业类别,专业代码,专业名称\n交叉学科,交叉学科类,140001T,甲\n艺术学,设计学类,130512T,乙\n哲学,哲学类,010101,哲学\n'
    const table = convert_majors(csv)
    expect(table.map((d) => d.category)).toEqual(['哲学', '艺术学', '交叉学科'])
    expect(table.flatMap((d) => d.children.map((m) => `${m.序号} ${m.专业名称}`))).toEqual(['1 哲学', '2 乙', '3 甲'])
  })

  it('refuses a major catalogue whose classes are split', () => {
    const csv = '门类,专业类别,专业代码,专业名称\n哲学,哲学类,010101,a\n哲学,逻辑类,010201,b\n哲学,哲学类,010102,c\n'
    expect(() => convert_majors(csv)).toThrow(/class 哲学\/哲学类 is not contiguous/)
  })
})
