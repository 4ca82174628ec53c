import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { CONFIG_PASSPHRASE, HASH_SALT, STAFF_DIGEST } from '@/settings.js'

describe('build settings', () => {
  it('come from the one settings file and have their forms', () => {
    const file = process.env.QV_BUILD_SETTINGS || resolve(process.cwd(), '../config/build-settings.dev.json')
    const expected = JSON.parse(readFileSync(file, 'utf8'))
    expect(HASH_SALT).toBe(expected.hash_salt)
    expect(CONFIG_PASSPHRASE).toBe(expected.config_passphrase)
    expect(STAFF_DIGEST).toBe(expected.staff_digest)
    expect(HASH_SALT).toMatch(/^[0-9a-f]{64}$/)
    expect(CONFIG_PASSPHRASE).toMatch(/^[0-9a-f]{70}$/)
    expect(STAFF_DIGEST).toMatch(/^[0-9a-f]{128}$/)
  })
})
