import { Buffer } from 'node:buffer'
import { describe, expect, it } from 'vitest'
import { fromBase64, fromBase64InPieces, toBase64 } from '../../../shell/js/base64.js'

// Node's own codec is the reference.
const reference = (bytes) => Buffer.from(bytes).toString('base64')

describe('the bridge codec of bytes', () => {
  it.each([
    ['empty', []],
    ['one byte, two pad characters', [0xff]],
    ['two bytes, one pad character', [0x00, 0x80]],
    ['three bytes, no padding', [0xfb, 0xef, 0xbe]],
    ['every byte value', Array.from({ length: 256 }, (_, i) => i)],
  ])('writes and reads %s as the standard alphabet does', (_, list) => {
    const bytes = Uint8Array.from(list)
    const text = toBase64(bytes)
    expect(text).toBe(reference(bytes))
    expect([...fromBase64(text)]).toEqual(list)
  })

  it('takes an ArrayBuffer or a list as well as a Uint8Array', () => {
    expect(toBase64(Uint8Array.from([1, 2, 3]).buffer)).toBe('AQID')
    expect(toBase64([1, 2, 3])).toBe('AQID')
  })

  it('round-trips megabytes of every length modulo three', () => {
    for (const size of [3 << 20, (3 << 20) + 1, (3 << 20) + 2]) {
      const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 2654435761) >>> 24)
      const text = toBase64(bytes)
      expect(text).toBe(reference(bytes))
      expect(Buffer.from(fromBase64(text)).equals(Buffer.from(bytes))).toBe(true)
    }
  })

  it.each([
    ['a length that is no multiple of four', 'QUJD='],
    ['a character outside the alphabet', 'QU-D'],
    ['a character beyond Latin-1', 'QU\u4e2dD'],
    ['padding inside the text', 'QQ==QUJD'],
    ['a pad character alone before the end', 'QU=D'],
  ])('refuses %s', (_, text) => {
    expect(() => fromBase64(text)).toThrow('not Base64')
  })

  // Each place of a quad is read on a path of its own: in a whole quad, in one before a single
  // pad character, in one before two. A bad character goes at each place in turn, alone and after
  // a good quad: one outside the alphabet, one beyond Latin-1, and a pad character in the first
  // two places, where none may ever stand.
  const quads = { unpadded: 'QUJD', 'one pad character': 'QUI=', 'two pad characters': 'QQ==' }
  const badPlaces = Object.entries(quads).flatMap(([kind, quad]) =>
    [...quad.replace(/=+$/, '')].flatMap((_, at) =>
      ['-', '\u4e2d', ...(at < 2 ? ['='] : [])].flatMap((bad) => {
        const text = quad.slice(0, at) + bad + quad.slice(at + 1)
        return [
          [`${kind}, ${JSON.stringify(bad)} at place ${at + 1}`, text],
          [`${kind} after a whole quad, ${JSON.stringify(bad)} at place ${at + 1}`, `AQID${text}`],
        ]
      }),
    ),
  )

  it('reads the good quads that the refused ones are made from', () => {
    for (const [quad, bytes] of [
      ['QUJD', [0x41, 0x42, 0x43]],
      ['QUI=', [0x41, 0x42]],
      ['QQ==', [0x41]],
    ]) {
      expect([...fromBase64(quad)]).toEqual(bytes)
      expect([...fromBase64(`AQID${quad}`)]).toEqual([1, 2, 3, ...bytes])
    }
  })

  it.each(badPlaces)('refuses a quad %s', (_, text) => {
    expect(() => fromBase64(text)).toThrow('not Base64')
  })
})

// A piece is 4 MiB of text, 3 MiB of bytes.
const PIECE_BYTES = 3 << 20

describe('reading the bridge codec in pieces', () => {
  const bytes_of = (size) => Uint8Array.from({ length: size }, (_, i) => (i * 2654435761) >>> 24)

  it.each([
    ['nothing', 0],
    ['less than a piece', 1000],
    ['exactly one piece', PIECE_BYTES],
    ['two pieces and one byte', 2 * PIECE_BYTES + 1],
    ['two pieces and two bytes', 2 * PIECE_BYTES + 2],
    ['three pieces less one byte', 3 * PIECE_BYTES - 1],
  ])('reads %s as the whole codec does', async (_, size) => {
    const bytes = bytes_of(size)
    const decoded = await fromBase64InPieces(reference(bytes))
    expect(Buffer.from(decoded).equals(Buffer.from(bytes))).toBe(true)
  })

  it('refuses a bad character in a later piece, and a bad tail', async () => {
    const text = reference(bytes_of(2 * PIECE_BYTES + 2))
    const at = (5 << 20) + 3
    await expect(fromBase64InPieces(text.slice(0, at) + '-' + text.slice(at + 1))).rejects.toThrow('not Base64')
    await expect(fromBase64InPieces(text.slice(0, -4) + 'Q-==')).rejects.toThrow('not Base64')
    await expect(fromBase64InPieces(text.slice(1))).rejects.toThrow('not Base64')
  })

  it('lets a timer that is due run between the pieces', async () => {
    const text = reference(bytes_of(4 * PIECE_BYTES))
    const order = []
    setTimeout(() => order.push('timer'), 0)
    await fromBase64InPieces(text).then(() => order.push('read'))
    expect(order).toEqual(['timer', 'read'])
  })
})
