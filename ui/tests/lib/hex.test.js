import { describe, expect, it } from 'vitest'
import { bytes_to_hex, hex_to_bytes } from '@/lib/hex.js'

describe('hex_to_bytes', () => {
  it.each([
    ['abc', [0x0a, 0xbc]],
    ['00ff10', [0x00, 0xff, 0x10]],
    ['DEADbeef', [0xde, 0xad, 0xbe, 0xef]],
    ['7', [0x07]],
  ])('%s', (hex, bytes) => {
    expect([...hex_to_bytes(hex)]).toEqual(bytes)
  })

  it.each([[''], [undefined], [null]])('refuses an empty input (%s)', (hex) => {
    expect(() => hex_to_bytes(hex)).toThrow('Input string cannot be empty.')
  })

  it('refuses non-hex characters instead of producing garbage bytes', () => {
    expect(() => hex_to_bytes('zz')).toThrow()
  })
})

describe('bytes_to_hex', () => {
  it('writes two lower-case digits per byte, leading zeros kept', () => {
    expect(bytes_to_hex(new Uint8Array([0, 1, 0x0a, 0xff, 0x10]))).toBe('00010aff10')
    expect(bytes_to_hex([])).toBe('')
  })

  it('round-trips every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i)
    expect([...hex_to_bytes(bytes_to_hex(all))]).toEqual([...all])
  })
})
