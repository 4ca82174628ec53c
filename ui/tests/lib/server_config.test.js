import { beforeEach, describe, expect, it, vi } from 'vitest'

// Fixtures made once with OpenSSL 3.0 from the command line:
//   printf '%s' '<plain JSON>' | openssl enc -aes-256-cbc -md md5 -salt -base64 [-A] -pass pass:<passphrase>
// under the test passphrase below (the wrong-passphrase case under seventy zeros).
const PASSPHRASE = '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef012345'

const FIXTURES = {
  // '{"registrar":"http://127.0.0.1:8801/api","receiver":"http://127.0.0.1:8802/upload"}', with -base64 line breaks
  plain_ascii:
    'U2FsdGVkX1/MwTWw5+MuVC2Bp1907YF0b6C8L7RhFx/pva95bZdFgc07Jbmwcv3b\n' +
    'ucheLNea+WtcpvxgVaF50GBRPyG5kPN3sJfWhWBcUXaUAJetF7k4883qiO929fGq\n' +
    'PX2avZ3W7jFRBT1SEaHQgQ==\n',
  // '{"registrar":"https://reg.example.cn/报名","receiver":"https://recv.example.cn/接收"}', -A
  utf8:
    'U2FsdGVkX1/LNMEmvUduCIqC4WjGRIqEadS/hpPGk0wwGzG1BcQHZlckyfGwU1ckERCDpIU4at8fZaYhaNzm+tGuqGMM7m50Py4wMybELUsTYAf4kljBxc5UeTRX4SdFOW+Rxjvl1sSgq5jt/IWXGA==',
  // '{"registrar":"http://a","receiver":"http://b"}' under pass:000...0 (70 zeros)
  wrong_passphrase:
    'U2FsdGVkX18VUZdZbYUivoFqXTbPsfmEYyo8tRfpI3FPIESHpaH1rQS5No1pTgwznSBafSQVi1pbXYQzH3auIg==',
  // printf '\xff\xfe{"registrar":1}'
  not_utf8: 'U2FsdGVkX18VwauMAQg0baXzNxScdfk58+/gvtjOCTjPNDyGg1RodekWD42HiQCu',
  // 'registrar=http://a'
  not_json: 'U2FsdGVkX1+sO/k0so60bwxgxgCZLfaQQt7CBTG1mOi6Hr0kLlKCfLZpIHy9zXpF',
  // '{"registrar":"http://a","receiver":"http://b"}' with -nosalt: no "Salted__" marker
  no_salt: 'BMVrGEGUaxRXaPMLua90bT2HoczYH0vnXZk79ZuDynbs+Bi1EOuAJNkRYHbC74Jl',
  // '[1,2]'
  array: 'U2FsdGVkX18K2sXYlhif0XJ2Y8GGq+L3akvarxF8EdM=',
}

vi.mock('@/settings.js', () => ({
  HASH_SALT: 'a'.repeat(64),
  CONFIG_PASSPHRASE: '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef012345',
  STAFF_DIGEST: 'b'.repeat(128),
}))
const fake = await vi.hoisted(async () => {
  const { createFakeShell } = await import('@shell-fake')
  return createFakeShell({ resourceDir: '/opt/qv' })
})
vi.mock('@shell', () => fake)

const { decrypt_config, read_config, load_server_config, server_config } = await import('@/lib/server_config.js')
const { evp_bytes_to_key, openssl_salted_decrypt } = await import('@/lib/openssl_salted.js')

const CONFIG_PATH = '/opt/qv/config.json'
const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('')

beforeEach(() => {
  fake.files.clear()
  fake.dialogs.shown.length = 0
})

describe('OpenSSL salted format', () => {
  it('derives key and IV as "openssl enc -P" does', () => {
    // openssl enc -aes-256-cbc -md md5 -S 0102030405060708 -pass pass:<PASSPHRASE> -P
    const { key, iv } = evp_bytes_to_key(PASSPHRASE, Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]))
    expect(hex(key)).toBe('61abbf60d048ed8457104f4bf0bbbda6b36728c72a159df20c6a76faa6fcef27')
    expect(hex(iv)).toBe('752a4764f38172f3a9432bc48955dd99')
  })

  it.each([
    ['plain_ascii', { registrar: 'http://127.0.0.1:8801/api', receiver: 'http://127.0.0.1:8802/upload' }],
    ['utf8', { registrar: 'https://reg.example.cn/报名', receiver: 'https://recv.example.cn/接收' }],
  ])('decrypts the %s fixture', (name, expected) => {
    expect(decrypt_config(FIXTURES[name], PASSPHRASE)).toEqual(expected)
  })

  it.each([
    ['wrong_passphrase', /口令不正确/],
    ['not_utf8', /UTF-8/],
    ['not_json', /JSON/],
    ['no_salt', /加盐格式/],
    ['array', /不是JSON对象/],
  ])('refuses the %s fixture', (name, message) => {
    expect(() => decrypt_config(FIXTURES[name], PASSPHRASE)).toThrow(message)
  })

  it.each([
    ['not Base64', '这不是Base64'],
    ['marker only', btoa('Salted__12345678')],
    ['cipher text not a whole block', btoa('Salted__12345678' + 'x'.repeat(20))],
    ['empty', ''],
  ])('refuses %s', (_name, text) => {
    expect(() => openssl_salted_decrypt(text, PASSPHRASE)).toThrow()
  })

  it('refuses a config member that is not a text', () => {
    expect(() => decrypt_config(42, PASSPHRASE)).toThrow()
  })
})

describe('read_config', () => {
  const failure = () => fake.dialogs.shown.filter((d) => d.kind === 'message').map((d) => d.message)

  it('reads the plain form and ignores other members', async () => {
    fake.files.set(CONFIG_PATH, JSON.stringify({ registrar: 'http://r', receiver: 'http://s', other: 1, config: '' }))
    await expect(read_config()).resolves.toMatchObject({ registrar: 'http://r', receiver: 'http://s' })
    expect(failure()).toEqual([])
  })

  it.each([[''], [false], [0], [null]])('treats config %j as absent', async (config) => {
    fake.files.set(CONFIG_PATH, JSON.stringify({ config, registrar: 'http://r', receiver: 'http://s' }))
    await expect(read_config()).resolves.toMatchObject({ registrar: 'http://r', receiver: 'http://s' })
  })

  it('uses only the decrypted object when both forms are present', async () => {
    fake.files.set(CONFIG_PATH, JSON.stringify({ config: FIXTURES.plain_ascii, registrar: 'http://plain', receiver: 'http://plain' }))
    await expect(read_config()).resolves.toEqual({
      registrar: 'http://127.0.0.1:8801/api',
      receiver: 'http://127.0.0.1:8802/upload',
    })
  })

  it('reports a missing file with its full path', async () => {
    await expect(read_config()).resolves.toBeUndefined()
    expect(failure()).toEqual([`配置文件${CONFIG_PATH}丢失。`])
  })

  it.each([
    ['invalid JSON', '{"registrar":'],
    ['a JSON list', '[]'],
    ['a wrong passphrase', JSON.stringify({ config: FIXTURES.wrong_passphrase })],
    ['a config text not in the salted format', JSON.stringify({ config: FIXTURES.no_salt })],
    ['decrypted bytes not UTF-8', JSON.stringify({ config: FIXTURES.not_utf8 })],
    ['decrypted text not JSON', JSON.stringify({ config: FIXTURES.not_json })],
  ])('reports %s in the failure dialog', async (_name, text) => {
    fake.files.set(CONFIG_PATH, text)
    await expect(read_config()).resolves.toBeUndefined()
    const [shown] = failure()
    const lines = shown.split('\n')
    expect(lines[0]).toBe(`读取配置文件${CONFIG_PATH}失败，错误如下：`)
    expect(lines[1]).toBe('')
    expect(lines[2].length).toBeGreaterThan(0)
    expect(lines.slice(3)).toEqual(['', '请检查配置文件是否正确，并修正后重新启动程序。'])
  })

  it('reports an unreadable file', async () => {
    fake.files.set(CONFIG_PATH, '{}')
    const read = vi.spyOn(fake.fs, 'readTextFile').mockRejectedValueOnce('permission denied')
    await expect(read_config()).resolves.toBeUndefined()
    expect(read).toHaveBeenCalledWith(CONFIG_PATH)
    expect(failure()[0]).toContain('permission denied')
  })

  it('becomes the page configuration value once read', async () => {
    fake.files.set(CONFIG_PATH, JSON.stringify({ config: FIXTURES.utf8 }))
    await load_server_config()
    expect(server_config()).toEqual({ registrar: 'https://reg.example.cn/报名', receiver: 'https://recv.example.cn/接收' })
  })
})
