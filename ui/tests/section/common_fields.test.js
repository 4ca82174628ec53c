// The entries several section pages share: a listed school's name and code, the choices
// that fill a printed field, and the first dates of new rows. Real option lists.
import { describe, expect, it } from 'vitest'
import { option_lists, option_lists_ready } from '@/data/option_lists.js'
import { OTHER, fills, on_university } from '@/components/section/fields.js'
import { month_field, month_row, period_field, period_row, university_fields } from '@/components/section/common_fields.js'
import { local_midnight } from '@/lib/months.js'

await option_lists_ready

const school = (province, name) =>
  option_lists.universities.find((g) => g.value === province).children.find((s) => s.value === name)

describe('a school chosen from universities', () => {
  it.each([
    ['a listed school: its value and the code of its key', '北京大学', { university_name: '北京大学', university_code: '4111010001' }],
    ['a name with parentheses of its own stays whole', '中国石油大学(华东)', { university_name: '中国石油大学(华东)', university_code: '4137010425' }],
    ['"其他" empties both for typing', OTHER, { university_name: '', university_code: '' }],
    ['a cleared chooser leaves no name and no code', null, { university_name: null, university_code: '' }],
  ])('%s', (_what, value, expected) => {
    const row = { university_name: 'old', university_code: 'old' }
    on_university(row, value)
    expect(row).toEqual(expected)
  })

  it('the code is the one of the entry the user picked', () => {
    const entry = school('山东省', '中国石油大学(华东)')
    expect(entry.key).toBe('中国石油大学(华东)(4137010425)')
    const row = {}
    on_university(row, entry.value)
    expect(row.university_code).toBe('4137010425')
  })

  it('the typed name shows, under the chooser, only while "其他" is chosen', () => {
    const [chooser, typed] = university_fields({ label: '大学', rule: '大学', name_label: '大学名称', name_rule: '大学名称', offset: 8 })
    expect(chooser).toMatchObject({ key: 'university', widget: 'cascader', options: 'universities', span: 16 })
    expect(typed).toMatchObject({ key: 'university_name', span: 16, item: { offset: 8 }, placeholder: '请输入名称' })
    expect([OTHER, '北京大学', null, undefined].map((university) => typed.shown({ university }))).toEqual([true, false, false, false])
    expect(typed.rules[0].validator(typed.rules[0], '')).toEqual(new Error('大学名称为必填项'))
  })
})

describe('fills', () => {
  it.each([
    ['copies the choice', '旅游', '旅游'],
    ['"其他" leaves the text to type', OTHER, ''],
    ['a cleared choice gives null', null, null],
  ])('%s', (_what, value, expected) => {
    const row = { reason: 'old' }
    fills('reason')(row, value)
    expect(row).toEqual({ reason: expected })
  })
})

describe('new rows and dated fields', () => {
  it('start on 1 January of their year at local midnight, made anew for every row', () => {
    const a = period_row(2010)()
    const b = period_row(2010)()
    expect(a).toEqual({ from_to: [local_midnight(2010, 1, 1), local_midnight(2010, 1, 1)] })
    expect(a).not.toBe(b)
    expect(new Date(a.from_to[0]).getHours()).toBe(0)
    expect(month_row(2022)()).toEqual({ date: local_midnight(2022, 1, 1) })
  })

  it('a period is required and not clearable; a month is confirmed on close and clearable', () => {
    const period = period_field('起止日期')
    expect(period).toMatchObject({ key: 'from_to', widget: 'month_range', span: 8 })
    expect(period.props).toEqual({ actions: ['confirm'], 'update-value-on-close': true, clearable: false })
    expect(period.rules[0].validator(period.rules[0], null)).toEqual(new Error('起止日期为必填项'))
    const month = month_field('处分时间', 6)
    expect(month).toMatchObject({ key: 'date', widget: 'month', span: 6 })
    expect(month.props).toEqual({ actions: ['confirm'], 'update-value-on-close': true })
    expect(month.rules[0].validator(month.rules[0], null)).toEqual(new Error('处分时间为必填项'))
  })
})
