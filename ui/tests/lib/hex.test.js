import { Buffer } from 'node:buffer'
import { describe, expect, it } from 'vitest'
import { bytes_to_hex, bytes_to_hex_in_pieces, hex_to_bytes, hex_to_bytes_in_pieces } from '@/lib/hex.js'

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

// A piece is 4 MiB of bytes, 8 MiB of hex digits.
const PIECE = 4 << 20

describe('the conversions in pieces', () => {
  const bytes_of = (size) => Uint8Array.from({ length: size }, (_, i) => (i * 2654435761) >>> 24)

  it.each([
    ['one byte', 1],
    ['exactly one piece', PIECE],
    ['two pieces and one byte', 2 * PIECE + 1],
  ])('give what the whole conversions give for %s, either case, odd lengths too', async (_, size) => {
    const bytes = bytes_of(size)
    const hex = await bytes_to_hex_in_pieces(bytes)
    expect(hex).toBe(Buffer.from(bytes).toString('hex'))
    expect(Buffer.from(await hex_to_bytes_in_pieces(hex.toUpperCase())).equals(Buffer.from(bytes))).toBe(true)
    // Without its first digit the text is odd: the first byte has a low digit only.
    expect(Buffer.from(await hex_to_bytes_in_pieces(hex.slice(1))).equals(Buffer.from(hex_to_bytes(hex.slice(1))))).toBe(true)
  })

  it('refuse what the whole conversion refuses, in a later piece too', async () => {
    await expect(hex_to_bytes_in_pieces('')).rejects.toThrow('Input string cannot be empty.')
    await expect(hex_to_bytes_in_pieces('g12')).rejects.toThrow('Invalid hex characters "0g" at 0.')
    const hex = Buffer.from(bytes_of(2 * PIECE)).toString('hex')
    const at = 3 * PIECE + 10 // in the second piece, which reads digits 2 * PIECE to 4 * PIECE
    const bad = hex.slice(0, at) + 'zz' + hex.slice(at + 2)
    await expect(hex_to_bytes_in_pieces(bad)).rejects.toThrow(`Invalid hex characters "zz" at ${at}.`)
    expect(() => hex_to_bytes(bad)).toThrow(`Invalid hex characters "zz" at ${at}.`)
  })

  it('let a timer that is due run between the pieces', async () => {
    const bytes = bytes_of(3 * PIECE)
    const hex = Buffer.from(bytes).toString('hex')
    for (const convert of [() => bytes_to_hex_in_pieces(bytes), () => hex_to_bytes_in_pieces(hex)]) {
      const order = []
      setTimeout(() => order.push('timer'), 0)
      await convert().then(() => order.push('converted'))
      expect(order).toEqual(['timer', 'converted'])
    }
  })
})
