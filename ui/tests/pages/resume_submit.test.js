import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { flushPromises } = await import('../support/mount_app.js')
const { TEST_HASH, deferred, logged_in_at, unmount_all } = await import('../support/logged_in.js')
const { load_server_config } = await import('@/lib/server_config.js')
const { RECORD_MEMBERS } = await import('@/lib/resume_record.js')
const { STORE_FILE_NAME } = await import('@/stores/resume.js')
const { POLL_INTERVAL_MS, start_polling, upload_percent, upload_reply_dialog } = await import('@/pages/resume_submit/submit.js')

const CONFIG = '/opt/qv/config.json'
const SEALED = `/home/kim/Documents/${TEST_HASH}`
const HARDWARE = { id: 'machine-guid-1', mac_addresses: ['00:11:22:33:44:55'], ip_addresses: ['127.0.0.1'] }
const UPLOAD_URL = `http://127.0.0.1:8124/receiver/${TEST_HASH}/upload`

describe('upload_percent', () => {
  it.each([
    [1234, 10000, 12],
    [99996, 100000, 100],
    [99994, 100000, 99],
    [995, 1000, 99],
    [12345, 100000, 12],
    [1, 3, 33],
    [2, 3, 66],
    [50, 100, 50],
    [0, 100, 0],
    [100, 100, 100],
    [0, 0, 0],
    [7, 0, 0],
    [2 ** 40, 2 ** 41, 50],
  ])('%i of %i is %i', (progress, total, percent) => {
    expect(upload_percent(progress, total)).toBe(percent)
  })
})

describe('upload_reply_dialog', () => {
  const FAILED = '简历加密文件上传失败，错误信息如下：'
  it.each([
    ['success', { ret: 'ok', data: { length: 4242 } }, 'info', '文件上传成功', ['简历加密文件已上传，接收端共收到4242字节的数据']],
    ['success without data', { ret: 'ok' }, 'info', '文件上传成功', ['简历加密文件已上传，接收端没有告知收到的字节数']],
    ['success without length', { ret: 'ok', data: {} }, 'info', '文件上传成功', ['简历加密文件已上传，接收端没有告知收到的字节数']],
    [
      'an answer that is not JSON (600)',
      { ret: 'err', code: 600, message: '返回的结果格式不正确。', data: { error: 'syntax error', raw: 'Ok' } },
      'error', '文件上传失败', [`${FAILED}返回的结果格式不正确。`, '返回为：Ok'],
    ],
    [
      'no answer (700): the error stands in for raw',
      { ret: 'err', code: 700, message: '上传过程中出现连接错误。', data: { error: 'Connection refused' } },
      'error', '文件上传失败', [`${FAILED}上传过程中出现连接错误。`, '返回为：Connection refused'],
    ],
    ['a service failure without data', { ret: 'fail', message: '空间不足' }, 'error', '文件上传失败', [`${FAILED}空间不足`, '返回为：']],
    ['a reply that is no object', null, 'error', '文件上传失败', [FAILED, '返回为：']],
    ['a raw that is no text', { ret: 'x', message: 'm', data: { raw: { a: 1 } } }, 'error', '文件上传失败', [`${FAILED}m`, '返回为：{"a":1}']],
  ])('%s', (_what, reply, kind, title, lines) => {
    expect(upload_reply_dialog(reply)).toEqual({ kind, title, lines })
  })
})

describe('start_polling', () => {
  // A window whose one interval timer the test fires by hand.
  function manual_window() {
    const win = { tick: undefined, cleared: false }
    win.setInterval = (fn, ms) => {
      win.tick = fn
      win.ms = ms
      return 1
    }
    win.clearInterval = () => {
      win.cleared = true
    }
    return win
  }

  it('takes each answer as it arrives, in the order of arrival', async () => {
    const win = manual_window()
    const answers = [deferred(), deferred()]
    let asked = 0
    const taken = []
    const stop = start_polling(() => answers[asked++].promise, (a) => taken.push(a), 10, win)
    expect(win.ms).toBe(10)
    win.tick()
    win.tick()
    answers[1].resolve({ progress: 2, total: 9 })
    await flushPromises()
    answers[0].resolve({ progress: 1, total: 9 })
    await flushPromises()
    expect(taken).toEqual([{ progress: 2, total: 9 }, { progress: 1, total: 9 }])
    stop()
    expect(win.cleared).toBe(true)
  })

  it('drops an answer that arrives after stop()', async () => {
    const win = manual_window()
    const held = deferred()
    const take = vi.fn()
    const stop = start_polling(() => held.promise, take, 10, win)
    win.tick()
    stop()
    held.resolve({ progress: 5, total: 10 })
    await flushPromises()
    expect(take).not.toHaveBeenCalled()
  })
})

/** The lines a dialog call showed, rendered as the dialog renders them. */
function lines_of(call) {
  const shown = mount({ render: call.content })
  return shown.findAll('.dialog-lines > div').map((d) => d.text())
}

function shown_dialog(spy) {
  expect(spy).toHaveBeenCalledTimes(1)
  const call = spy.mock.calls[0][0]
  return { title: call.title, lines: lines_of(call), positiveText: call.positiveText }
}

async function configure(config = { registrar: 'http://127.0.0.1:8123/', receiver: 'http://127.0.0.1:8124/' }) {
  if (config === null) fake.files.delete(CONFIG)
  else fake.files.set(CONFIG, JSON.stringify(config))
  await load_server_config()
}

describe('ResumeSubmit page', () => {
  let writes
  let uploads
  let polls
  let counters

  beforeEach(async () => {
    reset_fake(fake)
    await configure()
    writes = []
    uploads = []
    polls = 0
    counters = { progress: 0, total: 0 }
    fake.commands.set('get_hardware_info', () => JSON.stringify(HARDWARE))
    fake.commands.set('write_resume', (args) => {
      writes.push(args)
      fake.files.set(args.filename, 'sealed')
      return true
    })
    fake.commands.set('query_upload_progress', () => {
      polls += 1
      return { ...counters }
    })
    fake.commands.set('upload_file', (args) => {
      uploads.push(args)
      return { ret: 'ok', data: { length: 6 } }
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
  })
  afterEach(() => {
    unmount_all()
    document.body.innerHTML = ''
  })

  /**
   * Watches the page's progress timers. What it returns, called once the upload has
   * ended, expects each of them cleared and no poll after: a live progress timer's next
   * tick is due no later than a timer of the same period set then, and timers of one
   * period run in the order they were set, however late a loaded machine runs them. The
   * wait is for that order, not for a time.
   */
  function watch_polling() {
    const started = vi.spyOn(window, 'setInterval')
    const cleared = vi.spyOn(window, 'clearInterval')
    return async function expect_stopped() {
      const timers = started.mock.calls
        .map(([, ms], i) => ms === POLL_INTERVAL_MS && started.mock.results[i].value)
        .filter(Boolean)
      expect(timers.length).toBeGreaterThan(0)
      for (const timer of timers) expect(cleared.mock.calls.some(([id]) => id === timer)).toBe(true)
      const after = polls
      await new Promise((resolve) => window.setTimeout(resolve, POLL_INTERVAL_MS))
      expect(polls).toBe(after)
    }
  }

  async function at_submit({ registration_id = '202400000017' } = {}) {
    const mounted = await logged_in_at('/resume_submit')
    mounted.resume.resume_item.registration_id = registration_id
    const seal_button = () => mounted.wrapper.find('[data-test=seal]')
    const upload_button = () => mounted.wrapper.find('[data-test=upload]')
    return { ...mounted, seal_button, upload_button }
  }

  describe('sealing', () => {
    it('needs the registration number first', async () => {
      const { wrapper, dialog, seal_button } = await at_submit({ registration_id: '' })
      await seal_button().trigger('click')
      await flushPromises()
      expect(shown_dialog(dialog.error)).toEqual({
        title: '请先获得国考报名序号',
        lines: ['请先获得国考报名序号，再进行加密。'],
        positiveText: '知道了',
      })
      expect(writes).toEqual([])
    })

    it('stores the hardware facts in the record and seals the whole record in record order', async () => {
      const { wrapper, resume, dialog, seal_button } = await at_submit()
      fake.saved.clear()
      await seal_button().trigger('click')
      await flushPromises()
      expect(writes).toHaveLength(1)
      const { filename, content, pemfile } = writes[0]
      expect(filename).toBe(SEALED)
      expect(pemfile).toBe('/opt/qv/public_key.pem')
      const sealed = JSON.parse(content)
      expect(sealed.hardware_info).toEqual(HARDWARE)
      expect(Object.keys(sealed)).toEqual(RECORD_MEMBERS.filter((k) => k !== 'id'))
      expect(sealed.resume_doc).toEqual(JSON.parse(JSON.stringify(resume.resume_item.resume_doc)))
      expect(resume.resume_item.hardware_info).toEqual(HARDWARE)
      expect(shown_dialog(dialog.info)).toEqual({
        title: '已生成简历加密文件',
        lines: [`成功生成简历加密文件，文件位于：${SEALED}`],
        positiveText: '知道了',
      })
      // Not saved here: the next save takes hardware_info along.
      expect(fake.saved.has(STORE_FILE_NAME)).toBe(false)
      expect(seal_button().attributes('disabled')).toBeUndefined()
    })

    it('keeps a stored id last and every member in order', async () => {
      const { wrapper, resume, seal_button } = await at_submit()
      resume.resume_item.id = 77
      await seal_button().trigger('click')
      await flushPromises()
      expect(Object.keys(JSON.parse(writes[0].content))).toEqual(RECORD_MEMBERS)
    })

    it('says so when the sealed file could not be written', async () => {
      fake.commands.set('write_resume', () => false)
      const { wrapper, dialog, seal_button } = await at_submit()
      await seal_button().trigger('click')
      await flushPromises()
      expect(dialog.info).not.toHaveBeenCalled()
      expect(shown_dialog(dialog.error)).toEqual({
        title: '简历加密失败',
        lines: [`简历加密文件 ${SEALED} 无法写入，请检查文档目录后重新加密。`],
        positiveText: '知道了',
      })
    })

    it.each([
      ['the hardware facts fail', 'get_hardware_info', 'no machine id'],
      ['write_resume is rejected', 'write_resume', 'Failed to read public key: no PEM block'],
    ])('shows the error when %s, and is idle again', async (_what, command, text) => {
      fake.commands.set(command, () => {
        throw text
      })
      const { wrapper, dialog, seal_button } = await at_submit()
      await seal_button().trigger('click')
      await flushPromises()
      expect(shown_dialog(dialog.error)).toEqual({ title: '简历加密失败', lines: [text], positiveText: '知道了' })
      expect(seal_button().attributes('disabled')).toBeUndefined()
    })

    it('holds both buttons while it runs', async () => {
      const sealing = deferred()
      fake.commands.set('write_resume', () => sealing.promise)
      const { wrapper, seal_button, upload_button } = await at_submit()
      await seal_button().trigger('click')
      await flushPromises()
      expect(seal_button().attributes('disabled')).toBeDefined()
      expect(upload_button().attributes('disabled')).toBeDefined()
      expect(wrapper.find('[data-test=seal-step] .n-spin').exists()).toBe(true)
      sealing.resolve(true)
      await flushPromises()
      expect(seal_button().attributes('disabled')).toBeUndefined()
      expect(upload_button().attributes('disabled')).toBeUndefined()
    })
  })

  describe('uploading', () => {
    beforeEach(() => {
      fake.files.set(SEALED, 'sealed')
    })

    it('sends the sealed file with both headers, shows progress while it runs, then the length', async () => {
      const answer = deferred()
      fake.commands.set('upload_file', (args) => {
        uploads.push(args)
        return answer.promise
      })
      const { wrapper, dialog, seal_button, upload_button } = await at_submit()
      expect(wrapper.find('[data-test=upload-progress]').exists()).toBe(false)
      const polling_stopped = watch_polling()
      await upload_button().trigger('click')
      counters = { progress: 1234, total: 10000 }
      await vi.waitFor(() => expect(polls).toBeGreaterThan(2), { timeout: 10_000 })
      await flushPromises()
      expect(uploads).toEqual([
        { url: UPLOAD_URL, filename: SEALED, headers: { 'client-id': TEST_HASH, hid: 'machine-guid-1' } },
      ])
      const bar = wrapper.find('[data-test=upload-progress]')
      expect(bar.attributes('aria-valuenow')).toBe('12')
      expect(upload_button().attributes('disabled')).toBeDefined()
      expect(seal_button().attributes('disabled')).toBeDefined()

      answer.resolve({ ret: 'ok', data: { length: 10000 } })
      await flushPromises()
      expect(shown_dialog(dialog.info)).toEqual({
        title: '文件上传成功',
        lines: ['简历加密文件已上传，接收端共收到10000字节的数据'],
        positiveText: '我知道了',
      })
      expect(wrapper.find('[data-test=upload-progress]').exists()).toBe(false)
      expect(upload_button().attributes('disabled')).toBeUndefined()
      await polling_stopped()
    })

    it('opens the bar of a second upload at 0, not at the end of the first', async () => {
      const { wrapper, upload_button } = await at_submit()
      counters = { progress: 10000, total: 10000 }
      const first = deferred()
      fake.commands.set('upload_file', () => first.promise)
      await upload_button().trigger('click')
      await vi.waitFor(() => expect(polls).toBeGreaterThan(0), { timeout: 10_000 })
      await flushPromises()
      expect(wrapper.find('[data-test=upload-progress]').attributes('aria-valuenow')).toBe('100')
      first.resolve({ ret: 'ok', data: { length: 10000 } })
      await flushPromises()

      // The next upload's polls are not answered yet: the bar starts from nothing.
      fake.commands.set('query_upload_progress', () => new Promise(() => {}))
      fake.commands.set('upload_file', () => new Promise(() => {}))
      await upload_button().trigger('click')
      await flushPromises()
      expect(wrapper.find('[data-test=upload-progress]').attributes('aria-valuenow')).toBe('0')
    })

    it('shows the failure with message and raw text', async () => {
      fake.commands.set('upload_file', () => ({
        ret: 'err', code: 600, message: '返回的结果格式不正确。', data: { error: 'e', raw: '<b>Ok</b>' },
      }))
      const { wrapper, dialog, upload_button } = await at_submit()
      await upload_button().trigger('click')
      await flushPromises()
      expect(shown_dialog(dialog.error)).toEqual({
        title: '文件上传失败',
        lines: ['简历加密文件上传失败，错误信息如下：返回的结果格式不正确。', '返回为：<b>Ok</b>'],
        positiveText: '我知道了',
      })
    })

    it('before any seal names the missing file and sends nothing', async () => {
      fake.files.delete(SEALED)
      const { wrapper, dialog, upload_button } = await at_submit()
      await upload_button().trigger('click')
      await flushPromises()
      expect(shown_dialog(dialog.error)).toEqual({
        title: '简历加密文件不存在',
        lines: [`简历加密文件 ${SEALED} 不存在，请先点击“加密简历”按钮完成对简历的加密处理`],
        positiveText: '我知道了',
      })
      expect(uploads).toEqual([])
      expect(upload_button().attributes('disabled')).toBeUndefined()
    })

    it('sends to the base path that the receiver URL gives', async () => {
      await configure({ receiver: 'http://127.0.0.1:8124/api/' })
      const { wrapper, upload_button } = await at_submit()
      await upload_button().trigger('click')
      await flushPromises()
      expect(uploads.map((u) => u.url)).toEqual([`http://127.0.0.1:8124/api/receiver/${TEST_HASH}/upload`])
    })

    it.each([
      ['without a configuration', () => configure(null), '没有读取到配置文件，服务地址未知'],
      ['when upload_file is rejected', () => fake.commands.set('upload_file', () => {
        throw 'failed to open file'
      }), 'failed to open file'],
      ['when the hardware facts fail', () => fake.commands.set('get_hardware_info', () => {
        throw 'no machine id'
      }), 'no machine id'],
    ])('shows the error %s and is idle again', async (_what, arrange, text) => {
      await arrange()
      const { wrapper, dialog, upload_button } = await at_submit()
      const polling_stopped = watch_polling()
      await upload_button().trigger('click')
      await flushPromises()
      expect(shown_dialog(dialog.error)).toEqual({
        title: '文件上传失败',
        lines: [`简历加密文件上传失败，错误信息如下：${text}`],
        positiveText: '我知道了',
      })
      expect(upload_button().attributes('disabled')).toBeUndefined()
      expect(wrapper.find('[data-test=upload-progress]').exists()).toBe(false)
      await polling_stopped()
    })
  })

  describe('the staff key', () => {
    const press = (init) => {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
      document.body.dispatchEvent(event)
      return event
    }

    it('opens the staff page from any page once the submit page was shown, and only then', async () => {
      const mounted = await logged_in_at('/request_number')
      const { router } = mounted
      press({ key: 'r', ctrlKey: true, altKey: true })
      await flushPromises()
      expect(router.currentRoute.value.path).toBe('/request_number')

      await router.push('/resume_submit')
      await flushPromises()
      await router.push('/resume_check')
      await flushPromises()
      for (const init of [
        { key: 'r', ctrlKey: true },
        { key: 'r', altKey: true },
        { key: 'R', ctrlKey: true, altKey: true, shiftKey: true },
        { key: 's', ctrlKey: true, altKey: true },
      ]) {
        expect(press(init).defaultPrevented).toBe(false)
      }
      await flushPromises()
      expect(router.currentRoute.value.path).toBe('/resume_check')

      const event = press({ key: 'r', ctrlKey: true, altKey: true })
      expect(event.defaultPrevented).toBe(true)
      await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/recruiter'), { timeout: 10_000 })
    })
  })
})
