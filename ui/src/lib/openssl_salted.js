// The OpenSSL salted passphrase format ("openssl enc -aes-256-cbc -md md5 -salt -base64"):
// Base64 of "Salted__" + 8-byte salt + AES-256-CBC cipher text with PKCS#7 padding;
// key and IV from EVP_BytesToKey (MD5, one iteration).
import CryptoJS from 'crypto-js/core'
import 'crypto-js/md5'
import 'crypto-js/evpkdf'
import 'crypto-js/cipher-core'
import AES from 'crypto-js/aes'
import NoPadding from 'crypto-js/pad-nopadding'

const MARKER = 'Salted__'
const BASE64_FORM = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/

function bytes_to_words(bytes) {
  const words = []
  for (let i = 0; i < bytes.length; i++) words[i >>> 2] |= bytes[i] << (24 - (i % 4) * 8)
  return CryptoJS.lib.WordArray.create(words, bytes.length)
}

function words_to_bytes(wordArray) {
  const { words, sigBytes } = wordArray
  const bytes = new Uint8Array(sigBytes)
  for (let i = 0; i < sigBytes; i++) bytes[i] = (words[i >>> 2] >>> (24 - (i % 4) * 8)) & 0xff
  return bytes
}

function base64_to_bytes(text) {
  const compact = text.replace(/\s+/g, '')
  if (compact === '' || !BASE64_FORM.test(compact)) throw new Error('加密内容不是有效的Base64文本')
  const raw = atob(compact)
  const bytes = new Uint8Array(raw.length)
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i)
  return bytes
}

/** EVP_BytesToKey with MD5 and one iteration: 32-byte key and 16-byte IV. */
export function evp_bytes_to_key(passphrase, salt) {
  const kdf = CryptoJS.algo.EvpKDF.create({ keySize: (32 + 16) / 4, iterations: 1 })
  const derived = words_to_bytes(kdf.compute(CryptoJS.enc.Utf8.parse(passphrase), bytes_to_words(salt)))
  return { key: derived.slice(0, 32), iv: derived.slice(32, 48) }
}

/** Decrypts the Base64 text with the passphrase; answers the plain bytes or throws. */
export function openssl_salted_decrypt(base64Text, passphrase) {
  const bytes = base64_to_bytes(String(base64Text))
  const marker = String.fromCharCode(...bytes.slice(0, 8))
  if (bytes.length < 16 || marker !== MARKER) throw new Error('加密内容不是OpenSSL加盐格式')
  const cipher = bytes.slice(16)
  if (cipher.length === 0 || cipher.length % 16 !== 0) throw new Error('加密内容的长度不正确')
  const { key, iv } = evp_bytes_to_key(passphrase, bytes.slice(8, 16))
  const plain = words_to_bytes(
    AES.decrypt(CryptoJS.lib.CipherParams.create({ ciphertext: bytes_to_words(cipher) }), bytes_to_words(key), {
      iv: bytes_to_words(iv),
      mode: CryptoJS.mode.CBC,
      padding: NoPadding,
    }),
  )
  // A wrong passphrase almost always shows as broken padding.
  const pad = plain[plain.length - 1]
  if (pad < 1 || pad > 16 || !plain.slice(plain.length - pad).every((b) => b === pad)) {
    throw new Error('解密失败：口令不正确或内容已损坏')
  }
  return plain.slice(0, plain.length - pad)
}

/** UTF-8 bytes to text; refuses malformed sequences. */
export function utf8_text(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    throw new Error('解密结果不是UTF-8文本')
  }
}
