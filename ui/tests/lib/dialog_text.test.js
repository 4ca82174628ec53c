import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { flushPromises } = await import('../support/mount_app.js')
const { logged_in_at, unmount_all } = await import('../support/logged_in.js')
const { load_server_config } = await import('@/lib/server_config.js')
const { DIALOG_TEXT_LIMIT, clip_text } = await import('@/lib/clip_text.js')
const { dialog_lines } = await import('@/lib/dialog_lines.js')
const { error_text } = await import('@/lib/error_text.js')

const lines_of = (render) => mount({ render }).findAll('.dialog-lines > div').map((d) => d.text())

describe('clip_text', () => {
  it.each([
    ['', 10, ''],
    ['abc', 3, 'abc'],
    ['abcd', 3, 'abc…'],
    ['简历加密文件', 4, '简历加密…'],
    // A character outside the basic plane is two code units: never cut in half.
    ['ab\u{20BB7}c', 3, 'ab…'],
    ['ab\u{20BB7}c', 4, 'ab\u{20BB7}…'],
    [12345, 2, '12…'],
  ])('%j within %i is %j', (text, limit, shown) => {
    expect(clip_text(text, limit)).toBe(shown)
  })

  it('keeps the first few thousand characters of a long text', () => {
    expect(DIALOG_TEXT_LIMIT).toBeGreaterThanOrEqual(2000)
    expect(DIALOG_TEXT_LIMIT).toBeLessThanOrEqual(10000)
    const text = 'x'.repeat(DIALOG_TEXT_LIMIT) + 'tail'
    expect(clip_text(text)).toBe('x'.repeat(DIALOG_TEXT_LIMIT) + '…')
    expect(clip_text('y'.repeat(DIALOG_TEXT_LIMIT))).toBe('y'.repeat(DIALOG_TEXT_LIMIT))
  })
})

describe('service texts in dialogs', () => {
  const huge = '错'.repeat(3_000_000)

  it('dialog lines show each line clipped', () => {
    const shown = lines_of(dialog_lines(['short', huge, `返回为：${huge}`]))
    expect(shown[0]).toBe('short')
    expect(shown[1]).toBe('错'.repeat(DIALOG_TEXT_LIMIT) + '…')
    expect(shown[2]).toHaveLength(DIALOG_TEXT_LIMIT + 1)
    expect(shown[2].startsWith('返回为：错错')).toBe(true)
    expect(shown[2].endsWith('…')).toBe(true)
  })

  it('an error text is clipped, whatever carries it', () => {
    for (const error of [huge, new Error(huge), { toString: () => huge }]) {
      expect(error_text(error)).toBe('错'.repeat(DIALOG_TEXT_LIMIT) + '…')
    }
    expect(error_text(new Error('command nope not found'))).toBe('command nope not found')
  })
})

describe('a huge upload reply on the submit page', () => {
  beforeEach(async () => {
    reset_fake(fake)
    fake.files.set('/opt/qv/config.json', JSON.stringify({ registrar: 'http://127.0.0.1:8123/', receiver: 'http://127.0.0.1:8124/' }))
    await load_server_config()
    fake.commands.set('get_hardware_info', () => JSON.stringify({ id: 'm', mac_addresses: [], ip_addresses: [] }))
    fake.commands.set('query_upload_progress', () => ({ progress: 0, total: 0 }))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
  })
  afterEach(() => {
    unmount_all()
    document.body.innerHTML = ''
  })

  it('shows the start of its message and raw text, ending with …', async () => {
    const message = 'm'.repeat(5_000_000)
    fake.commands.set('upload_file', () => ({ ret: 'err', message, data: { raw: 'r'.repeat(5_000_000) } }))
    const { wrapper, dialog } = await logged_in_at('/resume_submit')
    const { sealed_file_path } = await import('@/pages/resume_submit/submit.js')
    fake.files.set(await sealed_file_path(wrapper.vm.$pinia.state.value.resume.resume_hash), 'sealed')
    await wrapper.find('[data-test=upload]').trigger('click')
    await vi.waitFor(() => expect(dialog.error).toHaveBeenCalledTimes(1))
    const [first, second] = lines_of(dialog.error.mock.calls[0][0].content)
    expect(first).toBe(`简历加密文件上传失败，错误信息如下：${message}`.slice(0, DIALOG_TEXT_LIMIT) + '…')
    expect(second).toBe(`返回为：${'r'.repeat(DIALOG_TEXT_LIMIT)}`.slice(0, DIALOG_TEXT_LIMIT) + '…')
    await flushPromises()
  })
})
