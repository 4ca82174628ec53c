import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const QRCode = (await import('qrcode')).default
const { reset_fake } = await import('../support/fake_shell.js')
const { flushPromises } = await import('../support/mount_app.js')
const { TEST_HASH, deferred, logged_in_at, unmount_all } = await import('../support/logged_in.js')
const { load_server_config } = await import('@/lib/server_config.js')
const { get_registration_id, make_click_gate } = await import('@/pages/request_number/registration.js')
const { draw_qr_code, qr_file_name, QR_SIDE } = await import('@/pages/request_number/qr_code.js')
const { STORE_FILE_NAME } = await import('@/stores/resume.js')

const CONFIG = '/opt/qv/config.json'
const HARDWARE = '{"id":"machine-guid-1","mac_addresses":["00:11:22:33:44:55"],"ip_addresses":["127.0.0.1"]}'
const REGISTRAR = 'http://127.0.0.1:8123/'
const URL_OF_REGISTRAR = 'http://127.0.0.1:8123/registrar'

// null: no config.json at all.
async function configure(config = { registrar: REGISTRAR, receiver: 'http://127.0.0.1:8124/' }) {
  if (config === null) fake.files.delete(CONFIG)
  else fake.files.set(CONFIG, JSON.stringify(config))
  await load_server_config()
}

function answer(status, data) {
  fake.http.respond(URL_OF_REGISTRAR, { status, data })
}

function prepare() {
  reset_fake(fake)
  fake.commands.set('get_hardware_info', () => HARDWARE)
}

describe('get_registration_id', () => {
  beforeEach(async () => {
    prepare()
    await configure()
  })

  it('sends GET to the registrar with both headers and the 10 s limit, and answers data', async () => {
    answer(200, '{"ret":"ok","data":{"registration_number":"202400000017","extra":1}}')
    expect(await get_registration_id(TEST_HASH)).toEqual({ registration_number: '202400000017', extra: 1 })
    expect(fake.http.requests).toEqual([
      {
        url: URL_OF_REGISTRAR,
        method: 'GET',
        headers: { 'client-id': TEST_HASH, hid: 'machine-guid-1' },
        timeout: 10,
        responseType: 'text',
        body: undefined,
      },
    ])
  })

  it.each([
    ['a 201 answer', 201, '{"ret":"ok","data":{"registration_number":"202400000017"}}'],
    ['a 500 answer', 500, 'oops'],
    ['ret other than ok', 200, '{"ret":"err","data":{"registration_number":"202400000017"}}'],
    ['an empty body', 200, ''],
    ['a body that is not JSON', 200, '<html>Ok</html>'],
    ['JSON null', 200, 'null'],
    ['ok without data', 200, '{"ret":"ok"}'],
    ['ok with empty data', 200, '{"ret":"ok","data":{}}'],
    ['a number that is no text', 200, '{"ret":"ok","data":{"registration_number":202400000017}}'],
    ['an empty number', 200, '{"ret":"ok","data":{"registration_number":""}}'],
  ])('answers nothing for %s', async (_what, status, body) => {
    answer(status, body)
    expect(await get_registration_id(TEST_HASH)).toBeUndefined()
    expect(fake.http.requests).toHaveLength(1)
  })

  it('writes the status of a non-200 answer to the console', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    answer(201, '{"ret":"ok"}')
    await get_registration_id(TEST_HASH)
    expect(log).toHaveBeenCalledWith('request failed: 201')
  })

  it('answers nothing for an empty hash, without a request', async () => {
    answer(200, '{"ret":"ok","data":{"registration_number":"202400000017"}}')
    expect(await get_registration_id('')).toBeUndefined()
    expect(fake.http.requests).toEqual([])
  })

  it.each([
    ['no configuration', null],
    ['a configuration without registrar', { receiver: 'http://127.0.0.1:8124/' }],
    ['an unparsable registrar URL', { registrar: 'not a url' }],
  ])('answers nothing with %s, without a request', async (_what, config) => {
    await configure(config)
    expect(await get_registration_id(TEST_HASH)).toBeUndefined()
    expect(fake.http.requests).toEqual([])
  })

  it('answers nothing when the hardware facts fail or the connection does', async () => {
    fake.commands.set('get_hardware_info', () => {
      throw 'no machine id'
    })
    expect(await get_registration_id(TEST_HASH)).toBeUndefined()
    fake.commands.set('get_hardware_info', () => HARDWARE)
    // No route answers: the fake's connection failure.
    expect(await get_registration_id(TEST_HASH)).toBeUndefined()
    expect(fake.http.requests).toHaveLength(1)
  })

  it.each([
    ['http://127.0.0.1:8123', 'http://127.0.0.1:8123/registrar'],
    ['HTTP://Registrar.Example:8123', 'http://registrar.example:8123/registrar'],
    ['http://127.0.0.1:8123/api/', 'http://127.0.0.1:8123/api/registrar'],
    ['http://127.0.0.1:8123/api', 'http://127.0.0.1:8123/apiregistrar'],
  ])('the base URL %s asks %s', async (base, url) => {
    await configure({ registrar: base })
    fake.http.respond(() => true, { status: 500, data: '' })
    await get_registration_id(TEST_HASH)
    expect(fake.http.requests.map((r) => r.url)).toEqual([url])
  })
})

describe('the apply button gate', () => {
  // The open request is the program's: a test that leaves one open closes it.
  afterEach(() => make_click_gate().close())

  it('lets a click through 3000 ms after the last one that counted, and never while a request is open', () => {
    let now = 10_000
    const gate = make_click_gate(() => now)
    expect(gate.try_open()).toBe('accepted')
    gate.close()
    now += 2999
    expect(gate.try_open()).toBe('throttled')
    now += 1
    expect(gate.try_open()).toBe('accepted')
    now += 5000
    expect(gate.try_open()).toBe('busy')
    gate.close()
    expect(gate.try_open()).toBe('accepted')
  })

  it('starts afresh with each page: the first click of a new gate counts', () => {
    const now = () => 1_700_000_000_000
    const first = make_click_gate(now)
    expect(first.try_open()).toBe('accepted')
    first.close()
    expect(first.try_open()).toBe('throttled')
    expect(make_click_gate(now).try_open()).toBe('accepted')
  })

  it('knows one open request for the program: the gate of a later page waits for it', () => {
    let now = 50_000
    const earlier = make_click_gate(() => now)
    const later = make_click_gate(() => now)
    expect(earlier.try_open()).toBe('accepted')
    now += 5000
    expect(later.try_open()).toBe('busy')
    expect(later.open).toBe(true)
    earlier.close()
    expect(later.try_open()).toBe('accepted')
    // Each page keeps its own throttle.
    now += 1000
    later.close()
    expect(later.try_open()).toBe('throttled')
    expect(earlier.try_open()).toBe('accepted')
  })
})

// happy-dom has no drawing surface: a context that keeps what was put on it.
function fake_canvas_context() {
  const contexts = new WeakMap()
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function () {
    if (!contexts.has(this)) {
      contexts.set(this, {
        image: null,
        clearRect() {},
        createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
        putImageData(image) {
          this.image = image
        },
      })
    }
    return contexts.get(this)
  })
  return (canvas) => contexts.get(canvas)?.image
}

/** Samples each module's centre of a square image with no quiet zone: true for black. */
function modules_of(image, count) {
  const side = image.width
  const grid = []
  for (let row = 0; row < count; row++) {
    for (let col = 0; col < count; col++) {
      const x = Math.floor(((col + 0.5) * side) / count)
      const y = Math.floor(((row + 0.5) * side) / count)
      const i = (y * side + x) * 4
      grid.push(image.data[i] === 0 && image.data[i + 3] === 255)
    }
  }
  return grid
}

describe('the QR code', () => {
  it.each(['202400000017', 'AB12CD34EF56', '报名序号报名序号报名序号'])(
    'draws %s at level H, 172 × 172, black on white without a quiet zone',
    async (text) => {
      const image_of = fake_canvas_context()
      const canvas = document.createElement('canvas')
      await draw_qr_code(canvas, text)
      const image = image_of(canvas)
      expect([canvas.width, canvas.height, image.width, image.height]).toEqual([QR_SIDE, QR_SIDE, QR_SIDE, QR_SIDE])
      const expected = QRCode.create(text, { errorCorrectionLevel: 'H' })
      const size = expected.modules.size
      expect(modules_of(image, size)).toEqual(Array.from(expected.modules.data, Boolean))
      // No quiet zone: the finder pattern's corner is the image's corner.
      expect([...image.data.slice(0, 4)]).toEqual([0, 0, 0, 255])
      const colours = new Set()
      for (let i = 0; i < image.data.length; i += 4) colours.add(image.data.slice(i, i + 4).join(','))
      expect([...colours].sort()).toEqual(['0,0,0,255', '255,255,255,255'])
    },
  )

  it('is downloaded as 国考报名序号({number}).png', () => {
    expect(qr_file_name('202400000017')).toBe('国考报名序号(202400000017).png')
  })
})

describe('RequestNumber page', () => {
  beforeEach(async () => {
    prepare()
    await configure()
    fake_canvas_context()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
  })
  afterEach(() => {
    unmount_all()
    make_click_gate().close()
    document.body.innerHTML = ''
    document.body.style.cursor = ''
  })

  const apply_button = (wrapper) => wrapper.find('#btn_request_registration_id')

  it('stores the number in the record and basic_info, shows it, draws the QR code and saves', async () => {
    answer(200, '{"ret":"ok","data":{"registration_number":"202400000017"}}')
    const { wrapper, resume, message } = await logged_in_at('/request_number')
    expect(wrapper.text()).toContain('国考报名序号二维码')
    expect(wrapper.find('canvas#qrcode').exists()).toBe(false)
    fake.saved.clear()
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(resume.resume_item.registration_id).toBe('202400000017')
    expect(resume.resume_item.resume_doc.basic_info.registration_id).toBe('202400000017')
    expect(message.info).toHaveBeenCalledWith('成功获取国考报名序号202400000017。')
    expect(document.body.style.cursor).toBe('default')
    expect(wrapper.find('[data-test=registration-id] input').element.value).toBe('202400000017')
    const canvas = wrapper.find('canvas#qrcode')
    expect(canvas.exists()).toBe(true)
    expect(canvas.element.getContext('2d').image.width).toBe(172)
    const stored = new Map(fake.saved.get(STORE_FILE_NAME)).get(TEST_HASH)
    expect(stored.registration_id).toBe('202400000017')
    expect(stored.resume_doc.basic_info.registration_id).toBe('202400000017')
  })

  it('shows the failure dialog, restores the cursor and keeps the stored number', async () => {
    const { wrapper, resume, dialog } = await logged_in_at('/request_number')
    resume.resume_item.registration_id = '202400000001'
    resume.resume_item.resume_doc.basic_info.registration_id = '202400000001'
    let cursor_during
    fake.http.respond(URL_OF_REGISTRAR, () => {
      cursor_during = document.body.style.cursor
      return { status: 200, data: '{"ret":"ok","data":{}}' }
    })
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(cursor_during).toBe('wait')
    expect(document.body.style.cursor).toBe('default')
    expect(dialog.error).toHaveBeenCalledWith({
      title: '获取国考报名序号失败',
      content: '获取国考报名序号失败，请查看网络是否正常。',
      positiveText: '知道了',
    })
    expect(resume.resume_item.registration_id).toBe('202400000001')
    expect(resume.resume_item.resume_doc.basic_info.registration_id).toBe('202400000001')
  })

  it('without a configuration shows the failure dialog and sends nothing', async () => {
    await configure(null)
    const { wrapper, dialog } = await logged_in_at('/request_number')
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(dialog.error).toHaveBeenCalledTimes(1)
    expect(fake.http.requests).toEqual([])
    expect(document.body.style.cursor).toBe('default')
  })

  it('refuses a second click within 3000 ms and one while the request is open', async () => {
    let now = 100_000
    vi.spyOn(Date, 'now').mockImplementation(() => now)
    const slow = deferred()
    fake.http.respond(URL_OF_REGISTRAR, () => slow.promise)
    const { wrapper, resume, message } = await logged_in_at('/request_number')
    await apply_button(wrapper).trigger('click')
    now += 1000
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(message.error).toHaveBeenCalledWith('不要频繁点击申请按钮')
    now += 5000
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(message.error).toHaveBeenCalledTimes(1)
    expect(fake.http.requests).toHaveLength(1)
    slow.resolve({ status: 200, data: '{"ret":"ok","data":{"registration_number":"202400000017"}}' })
    await flushPromises()
    expect(resume.resume_item.registration_id).toBe('202400000017')
    now += 5000
    fake.http.respond(URL_OF_REGISTRAR, { status: 200, data: '{"ret":"ok","data":{"registration_number":"202400000018"}}' })
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(fake.http.requests).toHaveLength(2)
    // A new success replaces the number.
    expect(resume.resume_item.registration_id).toBe('202400000018')
  })

  it('a request still open from an earlier visit blocks the first click of the next one', async () => {
    const slow = deferred()
    fake.http.respond(URL_OF_REGISTRAR, () => slow.promise)
    const { wrapper, resume, router } = await logged_in_at('/request_number')
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    await router.push('/resume_info/other_statements')
    await router.push('/request_number')
    await flushPromises()
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(fake.http.requests).toHaveLength(1)
    slow.resolve({ status: 200, data: '{"ret":"ok","data":{"registration_number":"111111111111"}}' })
    await flushPromises()
    expect(resume.resume_item.registration_id).toBe('111111111111')
    expect(wrapper.find('[data-test=registration-id] input').element.value).toBe('111111111111')
    expect(document.body.style.cursor).toBe('default')
    // Answered, the new page's first click asks again.
    fake.http.respond(URL_OF_REGISTRAR, { status: 200, data: '{"ret":"ok","data":{"registration_number":"222222222222"}}' })
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    expect(fake.http.requests).toHaveLength(2)
    expect(resume.resume_item.registration_id).toBe('222222222222')
  })

  it('downloads the canvas as a PNG named after the number', async () => {
    answer(200, '{"ret":"ok","data":{"registration_number":"202400000017"}}')
    const { wrapper } = await logged_in_at('/request_number')
    await apply_button(wrapper).trigger('click')
    await flushPromises()
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,AAAA')
    const clicked = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function () {
      clicked.push({ href: this.href, download: this.download, in_page: document.body.contains(this) })
    })
    await wrapper.find('[data-test=download-qr]').trigger('click')
    expect(clicked).toEqual([
      { href: 'data:image/png;base64,AAAA', download: '国考报名序号(202400000017).png', in_page: true },
    ])
    expect(document.querySelectorAll('a[download]')).toHaveLength(0)
  })

  it('goes back to the sections and on to the check page', async () => {
    const { wrapper, router } = await logged_in_at('/request_number')
    await wrapper.find('[data-test=to-check]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/resume_check'), { timeout: 10_000 })
    await router.replace('/request_number')
    await flushPromises()
    await wrapper.find('[data-test=back-to-resume]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/resume_info/basic_info'), { timeout: 10_000 })
  })
})

describe('dialog lines', () => {
  it('show service texts as text, never as HTML', async () => {
    const { dialog_lines } = await import('@/lib/dialog_lines.js')
    const shown = mount({ render: dialog_lines(['<b>bold</b>', '返回为：<img src=x onerror=alert(1)>']) })
    expect(shown.findAll('b')).toHaveLength(0)
    expect(shown.findAll('img')).toHaveLength(0)
    expect(shown.findAll('.dialog-lines > div').map((d) => d.text())).toEqual([
      '<b>bold</b>',
      '返回为：<img src=x onerror=alert(1)>',
    ])
  })
})
