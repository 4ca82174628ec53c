// Hexadecimal text <-> bytes for the cipher commands (backup and restore). A backup
// holds the whole store, so both directions go through typed arrays and lookup
// tables: tens of megabytes convert in a fraction of a second.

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

/** Hex text (either case; odd length gets a leading "0") to bytes. */
export function hex_to_bytes(hex) {
  if (hex === undefined || hex === null || hex === '') throw new Error('Input string cannot be empty.')
  const s = String(hex)
  const odd = s.length % 2
  const bytes = new Uint8Array((s.length + odd) / 2)
  const refuse = (pair, at) => new Error(`Invalid hex characters "${pair}" at ${at}.`)
  // With an odd length the first byte has its low digit only; the loop then takes whole pairs
  // (no branch inside it: the engine runs it several times faster so).
  if (odd) {
    bytes[0] = NIBBLE[s.charCodeAt(0)]
    if (bytes[0] > 15) throw refuse('0' + s[0], 0)
  }
  for (let i = odd, at = odd; i < bytes.length; i++, at += 2) {
    const high = NIBBLE[s.charCodeAt(at)]
    const low = NIBBLE[s.charCodeAt(at + 1)]
    if ((high | low) < 0) throw refuse(s.slice(at, at + 2), at + odd)
    bytes[i] = (high << 4) | low
  }
  return bytes
}

/** Bytes (any iterable of 0-255) to lower-case hex text. */
export function bytes_to_hex(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes)
  const out = new Uint8Array(2 * u8.length)
  for (let i = 0, j = 0; i < u8.length; i++, j += 2) {
    out[j] = HIGH[u8[i]]
    out[j + 1] = LOW[u8[i]]
  }
  return ascii.decode(out)
}
