import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createCipheriv } from 'node:crypto'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
const reload = vi.hoisted(() => ({ reload_at_root: vi.fn() }))
vi.mock('@/lib/reload.js', () => reload)

const { reset_fake } = await import('../support/fake_shell.js')
const { flushPromises } = await import('@vue/test-utils')
const { install_sm4_commands, sm3_hex, sm4_decrypt, sm4_encrypt } = await import('../support/sm_commands.js')
const { useResumeStore, STORE_FILE_NAME } = await import('@/stores/resume.js')
const { useAppStore } = await import('@/stores/app.js')
const { backup_file_name, parse_pair_list } = await import('@/lib/store_backup.js')
const { CONFIG_PASSPHRASE } = await import('@/settings.js')

const HASH_A = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'
const HASH_B = 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb'
const BAK = '/home/kim/backup.bak'
const record = (hash, name, extra = {}) => ({
  resume_hash: hash,
  registration_id: '',
  created_time: 1,
  updated_time: 2,
  resume_doc: { basic_info: { name } },
  ...extra,
})

const live = () => [...(fake.stores.get(STORE_FILE_NAME) ?? new Map())]
const saved = () => fake.saved.get(STORE_FILE_NAME)
const file_bytes = (p) => Buffer.from(fake.files.get(p))

let resume
let app
let notifier
let dialog
beforeEach(() => {
  reset_fake(fake)
  install_sm4_commands(fake)
  reload.reload_at_root.mockClear()
  setActivePinia(createPinia())
  app = useAppStore()
  resume = useResumeStore()
  notifier = { success: vi.fn(), error: vi.fn() }
  dialog = { info: vi.fn(), error: vi.fn() }
  app.notifier = notifier
  app.dialog = dialog
})
afterEach(() => {
  vi.useRealTimers()
})

function store_with(entries) {
  fake.stores.set(STORE_FILE_NAME, new Map(entries))
  fake.saved.set(STORE_FILE_NAME, JSON.parse(JSON.stringify(entries)))
}

async function log_in(hash) {
  resume.resume_hash = hash
  await resume.load_resume(hash)
}

describe('the fake SM commands', () => {
  it('are OpenSSL SM3 and SM4 (standard test vectors)', () => {
    expect(sm3_hex(Buffer.from('abc'))).toBe('66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0')
    const key = Buffer.from('0123456789abcdeffedcba9876543210', 'hex')
    const c = createCipheriv('sm4-ecb', key, null)
    c.setAutoPadding(false)
    expect(Buffer.concat([c.update(key), c.final()]).toString('hex')).toBe('681edf34d206965e86b3e94f536e4246')
  })
})

describe('backup file name', () => {
  it.each([
    [new Date(2025, 2, 5, 9, 0), 'backup-20250305.bak'],
    [new Date(2025, 2, 5, 0, 0, 1), 'backup-20250305.bak'],
    [new Date(2025, 11, 31, 23, 59, 59), 'backup-20251231.bak'],
    [new Date(2026, 0, 1), 'backup-20260101.bak'],
  ])('%s -> %s (local date)', (date, name) => {
    expect(backup_file_name(date)).toBe(name)
  })
})

describe('backup_store', () => {
  it('saves the live record first, then writes the SM4 cipher bytes of the compact pair list', async () => {
    const other = record(HASH_B, '乙', { hardware_info: { id: 'g', mac_addresses: ['AA:BB:CC:DD:EE:FF'], ip_addresses: [] } })
    store_with([[HASH_B, other]])
    await log_in(HASH_A)
    resume.resume_item.resume_doc.personal_commitment.promiser = '甲'
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 2, 5, 14, 30))
    fake.dialogs.answer('save', BAK)

    await expect(resume.backup_store()).resolves.toBe(true)

    const [asked] = fake.dialogs.shown
    expect(asked).toEqual({
      kind: 'save',
      options: { defaultPath: 'backup-20250305.bak', filters: [{ name: '指定数据备份文件', extensions: ['bak'] }] },
    })
    // The pair list, computed here from what the store holds: store order, the saved live record last.
    const stored_a = saved().find(([k]) => k === HASH_A)[1]
    expect(stored_a.resume_doc.personal_commitment.promiser).toBe('甲')
    const expected_text = `[["${HASH_B}",${JSON.stringify(other)}],["${HASH_A}",${JSON.stringify(stored_a)}]]`
    const bytes = file_bytes(BAK)
    expect(bytes.equals(sm4_encrypt(expected_text, CONFIG_PASSPHRASE))).toBe(true)
    expect(bytes.length % 16).toBe(0)
    expect(sm4_decrypt(bytes.toString('hex'), CONFIG_PASSPHRASE)).toBe(expected_text)
    expect(notifier.success).toHaveBeenCalledWith({ content: '数据已备份', duration: 3000 })
    expect(notifier.error).not.toHaveBeenCalled()
  })

  it('of an empty store is the 16-byte encryption of "[]"', async () => {
    fake.dialogs.answer('save', BAK)
    await resume.backup_store() // nobody logged in: the save fails, the backup goes on
    const bytes = file_bytes(BAK)
    expect(bytes.length).toBe(16)
    expect(bytes.equals(sm4_encrypt('[]', CONFIG_PASSPHRASE))).toBe(true)
  })

  it('waits for the save of the live record before it asks for a file or reads the store', async () => {
    await log_in(HASH_A)
    resume.resume_item.resume_doc.personal_commitment.promiser = '甲'
    // The store file's write is held until the test lets it finish.
    let finish_write
    const written = new Promise((resolve) => {
      finish_write = resolve
    })
    const save = fake.Store.prototype.save
    vi.spyOn(fake.Store.prototype, 'save').mockImplementationOnce(function () {
      return written.then(() => save.call(this))
    })
    const entries = vi.spyOn(fake.Store.prototype, 'entries')
    fake.dialogs.answer('save', BAK)

    const done = resume.backup_store()
    await flushPromises()
    expect(entries).not.toHaveBeenCalled()
    expect(fake.dialogs.shown).toEqual([])
    expect(fake.files.has(BAK)).toBe(false)

    finish_write()
    await expect(done).resolves.toBe(true)
    expect(entries).toHaveBeenCalledTimes(1)
    const [[key, stored]] = JSON.parse(sm4_decrypt(file_bytes(BAK).toString('hex'), CONFIG_PASSPHRASE))
    expect(key).toBe(HASH_A)
    expect(stored.resume_doc.personal_commitment.promiser).toBe('甲')
  })

  it('stops silently when the dialog is cancelled', async () => {
    await log_in(HASH_A)
    await expect(resume.backup_store()).resolves.toBe(false)
    expect(fake.files.size).toBe(0)
    expect(notifier.success).not.toHaveBeenCalled()
    expect(notifier.error).not.toHaveBeenCalled()
  })

  it.each([
    ['the encryption rejects', () => fake.commands.set('sm4_encrypt_string', async () => { throw 'bad key' }), 'bad key'],
    ['the file cannot be written', () => vi.spyOn(fake.fs, 'writeFile').mockRejectedValueOnce('permission denied'), 'permission denied'],
  ])('reports a failure when %s, with no success notification', async (_what, arrange, text) => {
    await log_in(HASH_A)
    arrange()
    fake.dialogs.answer('save', BAK)
    await expect(resume.backup_store()).resolves.toBe(false)
    expect(notifier.error).toHaveBeenCalledWith({ content: `数据备份失败：${text}`, duration: 5000 })
    expect(notifier.success).not.toHaveBeenCalled()
  })
})

describe('restore_store', () => {
  const before = [[HASH_A, record(HASH_A, '甲')]]
  const backup = [[HASH_B, record(HASH_B, '乙', { updated_time: 99 })], ['cccccccccccccccccccccccccccccccc', record('c', '丙')]]

  function backup_file(text, key = CONFIG_PASSPHRASE) {
    fake.files.set(BAK, new Uint8Array(sm4_encrypt(text, key)))
    fake.dialogs.answer('open', BAK)
  }

  function expect_unchanged() {
    expect(live()).toEqual(before)
    expect(saved()).toEqual(before)
    expect(notifier.error).toHaveBeenCalledWith({ content: '数据恢复失败', duration: 3000 })
    expect(dialog.info).not.toHaveBeenCalled()
    expect(reload.reload_at_root).not.toHaveBeenCalled()
  }

  it('replaces the whole store with the pairs in order and saves it', async () => {
    store_with(before)
    backup_file(JSON.stringify(backup))
    const entries = vi.spyOn(fake.Store.prototype, 'entries')
    await expect(resume.restore_store()).resolves.toBe(true)
    expect(entries).not.toHaveBeenCalled()
    expect(fake.dialogs.shown).toEqual([
      { kind: 'open', options: { multiple: false, directory: false, filters: [{ name: '选择数据备份文件', extensions: ['bak'] }] } },
    ])
    expect(live()).toEqual(backup)
    expect(saved()).toEqual(backup)
    expect(dialog.info).toHaveBeenCalledTimes(1)
    expect(dialog.info.mock.calls[0][0]).toMatchObject({
      title: '成功',
      content: '数据已恢复，你需要回到起始页重新进入',
      positiveText: '知道了',
    })
    expect(notifier.error).not.toHaveBeenCalled()
  })

  it('reads back what backup_store wrote', async () => {
    store_with(backup)
    fake.dialogs.answer('save', BAK)
    await resume.backup_store()
    store_with(before)
    fake.dialogs.answer('open', BAK)
    await expect(resume.restore_store()).resolves.toBe(true)
    expect(saved()).toEqual(backup)
  })

  it.each(['onPositiveClick', 'onClose', 'onEsc', 'onMaskClick', 'onAfterLeave'])(
    'reloads at the root when the dialog goes by %s, once',
    async (way) => {
      store_with(before)
      backup_file(JSON.stringify(backup))
      await resume.restore_store()
      expect(reload.reload_at_root).not.toHaveBeenCalled()
      const options = dialog.info.mock.calls[0][0]
      options[way]()
      options.onAfterLeave()
      expect(reload.reload_at_root).toHaveBeenCalledTimes(1)
    },
  )

  const truncated = (cut) => () => {
    const whole = sm4_encrypt(JSON.stringify(backup), CONFIG_PASSPHRASE)
    fake.files.set(BAK, new Uint8Array(whole.subarray(0, whole.length - cut)))
    fake.dialogs.answer('open', BAK)
  }
  it.each([
    ['a file of another key text', () => backup_file(JSON.stringify(backup), 'f'.repeat(70))],
    ['an empty file', () => { fake.files.set(BAK, new Uint8Array()); fake.dialogs.answer('open', BAK) }],
    ['a file of 15 bytes', () => { fake.files.set(BAK, new Uint8Array(15)); fake.dialogs.answer('open', BAK) }],
    ['a file cut at a block', truncated(16)],
    ['a file cut inside a block', truncated(5)],
    ['an object', () => backup_file('{"a":1}')],
    ['a text', () => backup_file('"[]"')],
    ['a pair of one element', () => backup_file(`[["${HASH_B}"]]`)],
    ['a pair of three elements', () => backup_file(`[["${HASH_B}",{},1]]`)],
    ['a pair with a number key', () => backup_file('[[1,{}]]')],
    ['a list of objects', () => backup_file('[{"k":"v"}]')],
    ['no JSON', () => backup_file('not json')],
    ['a file that cannot be read', () => fake.dialogs.answer('open', '/nowhere.bak')],
    ['a cancelled dialog', () => {}],
  ])('fails with "数据恢复失败" for %s and leaves the store as it was', async (_what, arrange) => {
    store_with(before)
    arrange()
    await expect(resume.restore_store()).resolves.toBe(false)
    expect_unchanged()
  })

  const failing_steps = [
    ['the clear', () => vi.spyOn(fake.Store.prototype, 'clear').mockRejectedValueOnce('store plugin gone')],
    ['a set', () => {
      const real = fake.Store.prototype.set
      let n = 0
      vi.spyOn(fake.Store.prototype, 'set').mockImplementation(function (key, value) {
        n += 1
        return n === 2 ? Promise.reject('store plugin gone') : real.call(this, key, value)
      })
    }],
    ['the save', () => vi.spyOn(fake.Store.prototype, 'save').mockRejectedValueOnce('disk full')],
  ]
  it.each(failing_steps)('puts the previous entries back when %s fails', async (_what, arrange) => {
    store_with(before)
    backup_file(JSON.stringify(backup))
    arrange()
    await expect(resume.restore_store()).resolves.toBe(false)
    expect_unchanged()
    // The next save of the live record keeps the other candidates too.
    await log_in(HASH_B)
    await resume.save_resume()
    expect(saved().map(([k]) => k)).toEqual([HASH_A, HASH_B])
  })

  it.each(failing_steps)(
    'when %s fails, a set not yet saved stays in memory only, and the entries are never read',
    async (_what, arrange) => {
      store_with(before)
      const unsaved = [HASH_B, record(HASH_B, '乙')]
      fake.stores.get(STORE_FILE_NAME).set(...unsaved)
      backup_file(JSON.stringify(backup))
      arrange()
      const entries = vi.spyOn(fake.Store.prototype, 'entries')
      await expect(resume.restore_store()).resolves.toBe(false)
      expect(live()).toEqual([...before, unsaved])
      expect(saved()).toEqual(before)
      expect(entries).not.toHaveBeenCalled()
      expect(notifier.error).toHaveBeenCalledWith({ content: '数据恢复失败', duration: 3000 })
    },
  )

  // Over 9 MB of backup: its hex text takes three pieces.
  const large = Array.from({ length: 120 }, (_, i) => {
    const hash = i.toString(16).padStart(32, '0')
    return [hash, record(hash, `考生${i}`, { photo: String(i % 10).repeat(80_000) })]
  })

  it('lets the page run between the pieces of a large restore, and keeps the order', async () => {
    store_with(before)
    backup_file(JSON.stringify(large))
    const order = []
    vi.spyOn(fake.Store.prototype, 'clear').mockImplementation(async function () {
      order.push('clear')
      fake.stores.set(this.path, new Map())
    })
    setTimeout(() => order.push('timer'), 0)
    await expect(resume.restore_store()).resolves.toBe(true)
    expect(order).toEqual(['timer', 'clear'])
    expect(live()).toEqual(large)
    expect(saved()).toEqual(large)
  })

  it('puts the previous entries back when a late set fails, after every set has gone out', async () => {
    store_with(before)
    backup_file(JSON.stringify(large))
    const real = fake.Store.prototype.set
    const calls = []
    vi.spyOn(fake.Store.prototype, 'set').mockImplementation(function (key, value) {
      calls.push(key)
      return calls.length === 75 ? Promise.reject('store plugin gone') : real.call(this, key, value)
    })
    const undo = vi.spyOn(fake.Store.prototype, 'undoClear')
    await expect(resume.restore_store()).resolves.toBe(false)
    expect(calls).toEqual(large.map(([key]) => key))
    expect(undo).toHaveBeenCalledTimes(1)
    expect(undo.mock.invocationCallOrder[0]).toBeGreaterThan(
      fake.Store.prototype.set.mock.invocationCallOrder.at(-1))
    expect_unchanged()
  })

  it('accepts an empty backup: the store becomes empty', async () => {
    store_with(before)
    backup_file('[]')
    await expect(resume.restore_store()).resolves.toBe(true)
    expect(saved()).toEqual([])
  })
})

describe('parse_pair_list', () => {
  it('answers the pairs of a valid list unchanged', () => {
    expect(parse_pair_list('[["k",{"a":[1,null]}],["l",null]]')).toEqual([['k', { a: [1, null] }], ['l', null]])
  })
})

describe('plain export', () => {
  it('offers {resume_hash}.json and writes the live record as save_resume_json_file does', async () => {
    await log_in(HASH_A)
    fake.dialogs.answer('save', '/home/kim/out.json')
    await expect(resume.export_resume_json()).resolves.toBe(true)
    expect(fake.dialogs.shown[0]).toEqual({
      kind: 'save',
      options: { defaultPath: `${HASH_A}.json`, filters: [{ name: '简历原始数据包', extensions: ['json'] }] },
    })
    const text = fake.files.get('/home/kim/out.json')
    expect(text).toBe(JSON.stringify(JSON.parse(JSON.stringify(resume.resume_item))))
    expect('hardware_info' in JSON.parse(text)).toBe(false)
    expect(dialog.info).toHaveBeenCalledWith(expect.objectContaining({ content: '简历数据已保存至文件：/home/kim/out.json' }))
  })

  it('stops silently on cancel and reports a write failure instead of the dialog', async () => {
    await log_in(HASH_A)
    await expect(resume.export_resume_json()).resolves.toBe(false)
    expect(dialog.info).not.toHaveBeenCalled()
    expect(dialog.error).not.toHaveBeenCalled()

    fake.dialogs.answer('save', '/ro/out.json')
    vi.spyOn(fake.fs, 'writeTextFile').mockRejectedValueOnce('read-only file system')
    await expect(resume.export_resume_json()).resolves.toBe(false)
    expect(dialog.info).not.toHaveBeenCalled()
    expect(dialog.error).toHaveBeenCalledWith(expect.objectContaining({ content: '简历数据导出失败：read-only file system' }))
  })
})
