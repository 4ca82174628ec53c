// The staff lock: the page opens while SHA-512 of the typed passphrase equals the build's digest.
import SHA512 from 'crypto-js/sha512'
import { STAFF_DIGEST } from '@/settings.js'

/** True exactly when the UTF-8 bytes of `text` have the expected SHA-512 digest. */
export function staff_unlocked(text, expected = STAFF_DIGEST) {
  return SHA512(text ?? '').toString() === expected
}
