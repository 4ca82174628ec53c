import { describe, expect, it } from 'vitest'
import { code_in_paren, last_path_segment, name_before_paren } from '@/lib/option_text.js'

describe('name_before_paren', () => {
  it.each([
    ['北京大学(4111010001)', '北京大学'],
    ['(4111010001)北京大学', '(4111010001)北京大学'],
    ['北京大学', '北京大学'],
    ['北京大学（4111010001）', '北京大学（4111010001）'],
    ['北京大学(abc', '北京大学'],
    // A name with parentheses of its own keeps them: only the last group goes.
    ['中国石油大学(华东)(4137010425)', '中国石油大学(华东)'],
    ['中国石油大学(克拉玛依校区)()', '中国石油大学(克拉玛依校区)'],
    ['a(1)b(2)', 'a(1)b'],
    // An unclosed "(" after the last group is part of the text, not a group of its own.
    ['a(1)b(c', 'a'],
    ['(a)b(c)', '(a)b(c)'],
    ['', ''],
    [undefined, ''],
  ])('%s -> %s', (text, name) => {
    expect(name_before_paren(text)).toBe(name)
  })
})

describe('code_in_paren', () => {
  it.each([
    ['北京大学(4111010001)', '4111010001'],
    // The last group holds the code, also after a name with parentheses of its own.
    ['a(1)b(2)', '2'],
    ['中国石油大学(华东)(4137010425)', '4137010425'],
    ['中国石油大学(克拉玛依校区)()', ''],
    ['a(b)c)', 'b'],
    ['a(1)b(c', '1'],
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
