// The two SM4 text-key commands as the native side answers them, computed with OpenSSL
// (through Node's crypto): key = first 16 bytes of SM3(key text), ECB, PKCS#7.
import { createCipheriv, createDecipheriv, createHash } from 'node:crypto'

export function sm3_hex(bytes) {
  return createHash('sm3').update(bytes).digest('hex')
}

function sm4_key(key_text) {
  return createHash('sm3').update(Buffer.from(key_text, 'utf8')).digest().subarray(0, 16)
}

/** Cipher bytes of `text` under `key_text`. */
export function sm4_encrypt(text, key_text) {
  const cipher = createCipheriv('sm4-ecb', sm4_key(key_text), null)
  return Buffer.concat([cipher.update(Buffer.from(text, 'utf8')), cipher.final()])
}

// As the native command: bytes after the last whole block are ignored, fewer than 16
// bytes fail, a last byte of 1..16 is cut off as padding, the text must be UTF-8.
export function sm4_decrypt(hex, key_text) {
  if (!/^(?:[0-9a-fA-F]{2})*$/.test(hex)) throw 'invalid hex'
  const bytes = Buffer.from(hex, 'hex')
  const whole = bytes.subarray(0, bytes.length - (bytes.length % 16))
  if (whole.length < 16) throw 'cipher text shorter than one block'
  const decipher = createDecipheriv('sm4-ecb', sm4_key(key_text), null)
  decipher.setAutoPadding(false)
  let plain = Buffer.concat([decipher.update(whole), decipher.final()])
  const h = plain[plain.length - 1]
  if (h >= 1 && h <= 16) plain = plain.subarray(0, plain.length - h)
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(plain)
  } catch {
    throw 'decrypted data is not valid UTF-8'
  }
}

/** Installs sm4_encrypt_string / sm4_decrypt_string into a fake shell's commands. */
export function install_sm4_commands(fake) {
  fake.commands.set('sm4_encrypt_string', async ({ value, key }) => sm4_encrypt(value, key).toString('hex'))
  fake.commands.set('sm4_decrypt_string', async ({ value, key }) => sm4_decrypt(value, key))
}
