import { Buffer } from 'node:buffer'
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

  it.each([
    ['zz', 'Invalid hex characters "zz" at 0.'],
    ['00fg', 'Invalid hex characters "fg" at 2.'],
    ['g12', 'Invalid hex characters "0g" at 0.'],
    ['1g2', 'Invalid hex characters "g2" at 2.'],
    ['0a\u4e2d1', 'Invalid hex characters "\u4e2d1" at 2.'],
    ['ff\uff10\uff10', 'Invalid hex characters "\uff10\uff10" at 2.'],
  ])('refuses the non-hex pair in %s instead of producing garbage bytes', (hex, message) => {
    expect(() => hex_to_bytes(hex)).toThrow(message)
  })
})

describe('bytes_to_hex', () => {
  it('writes two lower-case digits per byte, leading zeros kept', () => {
    expect(bytes_to_hex(new Uint8Array([0, 1, 0x0a, 0xff, 0x10]))).toBe('00010aff10')
    expect(bytes_to_hex([])).toBe('')
  })

  it('takes any iterable of byte values', () => {
    expect(bytes_to_hex([0, 15, 255])).toBe('000fff')
    expect(bytes_to_hex(new Set([171, 205]))).toBe('abcd')
  })

  it('round-trips megabytes', () => {
    const bytes = Uint8Array.from({ length: 4 << 20 }, (_, i) => (i * 2654435761) >>> 24)
    const hex = bytes_to_hex(bytes)
    expect(hex).toBe(Buffer.from(bytes).toString('hex'))
    expect(Buffer.from(hex_to_bytes(hex.toUpperCase())).equals(Buffer.from(bytes))).toBe(true)
  })

  it('round-trips every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i)
    expect([...hex_to_bytes(bytes_to_hex(all))]).toEqual([...all])
  })
})
