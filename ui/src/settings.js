// Build settings, fixed when the page is built (never read from a file at run time).
import settings from 'virtual:build-settings'

/** Salt appended to the ID-card number for the resume hash (64 hex characters, used as text). */
export const HASH_SALT = settings.hash_salt
/** Passphrase of the encrypted configuration and key text of the backup file (70 hex characters). */
export const CONFIG_PASSPHRASE = settings.config_passphrase
/** SHA-512 digest that the staff page expects (128 hex characters). */
export const STAFF_DIGEST = settings.staff_digest
