import { describe, expect, it } from 'vitest'
import { code_in_paren, last_path_segment, name_before_paren } from '@/lib/option_text.js'

describe('name_before_paren', () => {
  it.each([
    ['北京大学(4111010001)', '北京大学'],
    ['(4111010001)北京大学', '(4111010001)北京大学'],
    ['北京大学', '北京大学'],
    ['北京大学（4111010001）', '北京大学（4111010001）'],
    ['', ''],
    [undefined, ''],
  ])('%s -> %s', (text, name) => {
    expect(name_before_paren(text)).toBe(name)
  })
})

describe('code_in_paren', () => {
  it.each([
    ['北京大学(4111010001)', '4111010001'],
    ['a(1)b(2)', '1'],
    ['a)b(c', ''],
    ['a)b(c)', ''],
    ['北京大学（4111010001）', ''],
    ['a(b', ''],
    ['', ''],
    [null, ''],
  ])('%s -> %s', (text, code) => {
    expect(code_in_paren(text)).toBe(code)
  })
})

describe('last_path_segment', () => {
  it.each([
    ['工学/计算机类/软件工程', '/', '软件工程'],
    ['其他', '/', '其他'],
    ['工学/', '/', ''],
    ['a-b-c', '-', 'c'],
    ['', '/', undefined],
    [undefined, '/', undefined],
  ])('%s with %s -> %s', (text, sep, last) => {
    expect(last_path_segment(text, sep)).toBe(last)
  })

  it('uses "/" by default', () => {
    expect(last_path_segment('a/b')).toBe('b')
  })
})
