import { describe, expect, it } from 'vitest'
import { format_error_list, message_rule, required_rule } from '@/lib/form_helpers.js'

describe('format_error_list', () => {
  it.each([
    ['absent', undefined],
    ['null', null],
    ['empty', []],
  ])('gives the empty text for %s lists', (_name, errors) => {
    expect(format_error_list(errors)).toBe('')
  })

  it('numbers failures across fields, blank before each separator', () => {
    const errors = [[{ message: '姓名为必填项' }], [{ message: '性别为必填项' }, { message: '性别不对' }]]
    expect(format_error_list(errors)).toBe('1、姓名为必填项 \n2、性别为必填项 \n3、性别不对 \n')
    expect(format_error_list(errors, '<br/>')).toBe('1、姓名为必填项 <br/>2、性别为必填项 <br/>3、性别不对 <br/>')
  })
})

describe('required_rule', () => {
  const rule = required_rule('姓名')

  it('is required and triggers on input and blur', () => {
    expect(rule.required).toBe(true)
    expect(rule.trigger).toEqual(['input', 'blur'])
  })

  it.each([
    ['undefined', undefined],
    ['null', null],
    ['the empty text', ''],
    ['0', 0],
    ['false', false],
  ])('fails on %s with the label', (_name, value) => {
    const answer = rule.validator(rule, value)
    expect(answer).toBeInstanceOf(Error)
    expect(answer.message).toBe('姓名为必填项')
  })

  it.each([
    ['a text', '张三'],
    ['a blank', ' '],
    ['a number', 3],
    ['a negative number', -1],
    ['true', true],
    ['an empty list', []],
    ['an object', {}],
  ])('passes %s', (_name, value) => {
    expect(rule.validator(rule, value)).toBe(true)
  })
})

describe('message_rule', () => {
  it('fails with the message the function answers, and passes on none', () => {
    const seen = []
    const rule = message_rule((value, r) => {
      seen.push([value, r.field])
      return value > 3 ? '太大' : ''
    })
    expect(rule.validator({ ...rule, field: 'n' }, 4).message).toBe('太大')
    expect(rule.validator({ ...rule, field: 'n' }, 3)).toBe(true)
    expect(seen).toEqual([[4, 'n'], [3, 'n']])
    expect(rule).toMatchObject({ required: false, trigger: ['input', 'blur'] })
    expect(message_rule(() => null, { required: true }).required).toBe(true)
  })
})
