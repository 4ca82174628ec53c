// Hexadecimal text <-> bytes for the cipher commands (backup and restore). A backup
// holds the whole store, so both directions go through typed arrays and lookup
// tables: tens of megabytes convert in a fraction of a second. The _in_pieces forms
// do the same work a few megabytes at a time, with the page free in between.
import { inPieces } from '@shell'

const DIGITS = '0123456789abcdef'
const HIGH = Uint8Array.from({ length: 256 }, (_, b) => DIGITS.charCodeAt(b >> 4))
const LOW = Uint8Array.from({ length: 256 }, (_, b) => DIGITS.charCodeAt(b & 15))
// Indexed by any UTF-16 code unit, so that no lookup falls outside the table.
const NIBBLE = new Int8Array(65536).fill(-1)
for (let i = 0; i < 16; i++) {
  NIBBLE[DIGITS.charCodeAt(i)] = i
  NIBBLE[DIGITS.toUpperCase().charCodeAt(i)] = i
}
// ASCII bytes to a string in one native pass.
const ascii = new TextDecoder('latin1')

// Hex text (either case; odd length gets a leading "0") to bytes, by ranges of bytes.
function hex_reader(hex) {
  if (hex === undefined || hex === null || hex === '') throw new Error('Input string cannot be empty.')
  const s = String(hex)
  const odd = s.length % 2
  const bytes = new Uint8Array((s.length + odd) / 2)
  const refuse = (pair, at) => new Error(`Invalid hex characters "${pair}" at ${at}.`)
  // With an odd length the first byte has its low digit only; the loop then takes whole pairs
  // (no branch inside it: the engine runs it several times faster so).
  const first = () => {
    bytes[0] = NIBBLE[s.charCodeAt(0)]
    if (bytes[0] > 15) throw refuse('0' + s[0], 0)
  }
  return {
    length: bytes.length,
    range(from, to) {
      if (from === 0 && odd) {
        first()
        from = 1
      }
      for (let i = from, at = 2 * from - odd; i < to; i++, at += 2) {
        const high = NIBBLE[s.charCodeAt(at)]
        const low = NIBBLE[s.charCodeAt(at + 1)]
        if ((high | low) < 0) throw refuse(s.slice(at, at + 2), at + odd)
        bytes[i] = (high << 4) | low
      }
    },
    bytes,
  }
}

// Bytes (any iterable of 0-255) to lower-case hex text, by ranges of bytes.
function hex_writer(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes)
  const out = new Uint8Array(2 * u8.length)
  return {
    length: u8.length,
    range(from, to) {
      for (let i = from, j = 2 * from; i < to; i++, j += 2) {
        out[j] = HIGH[u8[i]]
        out[j + 1] = LOW[u8[i]]
      }
    },
    text: () => ascii.decode(out),
  }
}

/** Hex text (either case; odd length gets a leading "0") to bytes. */
export function hex_to_bytes(hex) {
  const r = hex_reader(hex)
  r.range(0, r.length)
  return r.bytes
}

/** hex_to_bytes, a few megabytes at a time. */
export async function hex_to_bytes_in_pieces(hex) {
  const r = hex_reader(hex)
  await inPieces(r.length, r.range)
  return r.bytes
}

/** Bytes (any iterable of 0-255) to lower-case hex text. */
export function bytes_to_hex(bytes) {
  const w = hex_writer(bytes)
  w.range(0, w.length)
  return w.text()
}

/** bytes_to_hex, a few megabytes at a time. */
export async function bytes_to_hex_in_pieces(bytes) {
  const w = hex_writer(bytes)
  await inPieces(w.length, w.range)
  return w.text()
}
