import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
const reload = vi.hoisted(() => ({ reload_at_root: vi.fn() }))
vi.mock('@/lib/reload.js', () => reload)

const { reset_fake } = await import('../support/fake_shell.js')
const { install_sm4_commands, sm4_encrypt } = await import('../support/sm_commands.js')
const { flushPromises } = await import('../support/mount_app.js')
const { logged_in_at, unmount_all } = await import('../support/logged_in.js')
const { STORE_FILE_NAME } = await import('@/stores/resume.js')
const { CONFIG_PASSPHRASE } = await import('@/settings.js')

const BAK = '/home/kim/b.bak'
const logged_in = () => logged_in_at('/commitment', { spies: false })

const button = (wrapper, test) => wrapper.find(`.app-header [data-test=${test}]`)
const header_busy = () => document.querySelector('.app-header .n-spin-body') !== null

beforeEach(() => {
  reset_fake(fake)
  install_sm4_commands(fake)
  reload.reload_at_root.mockClear()
})
afterEach(() => {
  unmount_all()
  document.body.innerHTML = ''
})

describe('header backup and restore', () => {
  it('"备份" covers the buttons while it runs, ignores a second click, and notifies', async () => {
    const { wrapper } = await logged_in()
    expect(button(wrapper, 'backup').attributes('disabled')).toBeUndefined()
    let answer
    vi.spyOn(fake.dialog, 'save').mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
    await button(wrapper, 'backup').trigger('click')
    await flushPromises()
    expect(header_busy()).toBe(true)
    await button(wrapper, 'restore').trigger('click')
    await button(wrapper, 'backup').trigger('click')
    await flushPromises()
    expect(fake.dialog.save).toHaveBeenCalledTimes(1)
    expect(fake.dialogs.shown.filter((d) => d.kind === 'open')).toHaveLength(0)

    answer(BAK)
    // The backup goes back to the event loop between its steps over the whole store.
    await vi.waitFor(() => expect(header_busy()).toBe(false))
    expect(fake.files.get(BAK)).toHaveLength(sm4_encrypt(JSON.stringify(fake.saved.get(STORE_FILE_NAME)), CONFIG_PASSPHRASE).length)
    expect(document.body.textContent).toContain('数据已备份')
  })

  it('a failed "恢复" clears the cover and notifies "数据恢复失败"', async () => {
    const { wrapper } = await logged_in()
    await button(wrapper, 'restore').trigger('click')
    await flushPromises()
    expect(header_busy()).toBe(false)
    expect(document.body.textContent).toContain('数据恢复失败')
    expect(reload.reload_at_root).not.toHaveBeenCalled()
  })

  it.each([
    ['its button', '.n-dialog__action button'],
    ['its close icon', '.n-dialog__close'],
  ])('after a restore the success dialog reloads at the root when closed by %s', async (_way, selector) => {
    const { wrapper } = await logged_in()
    const pairs = [['ffffffffffffffffffffffffffffffff', { resume_hash: 'ffffffffffffffffffffffffffffffff' }]]
    fake.files.set(BAK, new Uint8Array(sm4_encrypt(JSON.stringify(pairs), CONFIG_PASSPHRASE)))
    fake.dialogs.answer('open', BAK)
    await button(wrapper, 'restore').trigger('click')
    await flushPromises()
    expect(fake.saved.get(STORE_FILE_NAME)).toEqual(pairs)
    expect(header_busy()).toBe(false)
    const dialog = document.querySelector('.n-dialog')
    expect(dialog.querySelector('.n-dialog__title').textContent).toContain('成功')
    expect(dialog.querySelector('.n-dialog__content').textContent).toBe('数据已恢复，你需要回到起始页重新进入')
    expect(dialog.querySelector('.n-dialog__action').textContent).toBe('知道了')
    expect(reload.reload_at_root).not.toHaveBeenCalled()
    dialog.querySelector(selector).click()
    await flushPromises()
    expect(reload.reload_at_root).toHaveBeenCalledTimes(1)
  })
})
