// Hexadecimal text <-> bytes for the cipher commands (backup and restore).

/** Hex text (either case; odd length gets a leading "0") to bytes. */
export function hex_to_bytes(hex) {
  if (hex === undefined || hex === null || hex === '') throw new Error('Input string cannot be empty.')
  let s = String(hex)
  if (s.length % 2 === 1) s = '0' + s
  const bytes = new Uint8Array(s.length / 2)
  for (let i = 0; i < bytes.length; i++) {
    const pair = s.slice(2 * i, 2 * i + 2)
    if (!/^[0-9a-fA-F]{2}$/.test(pair)) throw new Error(`Invalid hex characters "${pair}" at ${2 * i}.`)
    bytes[i] = parseInt(pair, 16)
  }
  return bytes
}

/** Bytes (any iterable of 0-255) to lower-case hex text. */
export function bytes_to_hex(bytes) {
  let s = ''
  for (const b of bytes) s += (b & 0xff).toString(16).padStart(2, '0')
  return s
}
