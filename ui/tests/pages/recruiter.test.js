import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createHash } from 'node:crypto'
import { mount } from '@vue/test-utils'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
// A staff passphrase of the test's own; its digest is computed here with OpenSSL.
const STAFF = vi.hoisted(() => ({ passphrase: 'Zé-口令-7' }))
vi.mock('@/settings.js', async (importOriginal) => ({
  ...(await importOriginal()),
  STAFF_DIGEST: (await import('node:crypto')).createHash('sha512').update(STAFF.passphrase, 'utf8').digest('hex'),
}))

const { reset_fake } = await import('../support/fake_shell.js')
const { flushPromises } = await import('../support/mount_app.js')
const { TEST_HASH, logged_in_at, unmount_all } = await import('../support/logged_in.js')
const { getInstanceByDom } = await import('echarts/core')
const { load_server_config } = await import('@/lib/server_config.js')
const { staff_unlocked } = await import('@/pages/recruiter/lock.js')
const { advance_ring, chart_options, clock_label, delay_text, initial_ring, probe } = await import('@/pages/recruiter/monitor.js')
const ServiceMonitor = (await import('@/pages/recruiter/components/ServiceMonitor.vue')).default

const URL_A = 'http://127.0.0.1:8081/reg'
const sha512 = (text) => createHash('sha512').update(text, 'utf8').digest('hex')
const FAKED = ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date']

beforeEach(() => {
  reset_fake(fake)
})
afterEach(() => {
  unmount_all()
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('staff lock', () => {
  it.each([
    [STAFF.passphrase, true],
    [STAFF.passphrase.slice(0, -1), false],
    [STAFF.passphrase + ' ', false],
    [STAFF.passphrase.toUpperCase(), false],
    ['', false],
  ])('%j -> %s', (text, open) => {
    expect(staff_unlocked(text)).toBe(open)
  })

  it('hashes the UTF-8 bytes of the text', () => {
    for (const text of ['abc', '招聘人员', '😀x']) expect(staff_unlocked(text, sha512(text))).toBe(true)
  })
})

describe('monitor values', () => {
  it.each([
    [new Date(2025, 0, 1, 9, 5, 7), '9:5:7'],
    [new Date(2025, 0, 1, 0, 0, 0), '0:0:0'],
    [new Date(2025, 0, 1, 23, 59, 59), '23:59:59'],
    [new Date(2025, 0, 1, 10, 20, 30), '10:20:30'],
  ])('clock label of %s is %s', (date, label) => {
    expect(clock_label(date)).toBe(label)
  })

  it('starts the ring with count points, interval apart, oldest first, at delay 0', () => {
    const ring = initial_ring(new Date(2025, 0, 1, 9, 5, 7).getTime(), 20, 5000)
    expect(ring).toHaveLength(20)
    expect(ring[0]).toEqual({ time: '9:3:32', delay: 0 })
    expect(ring[18]).toEqual({ time: '9:5:2', delay: 0 })
    expect(ring[19]).toEqual({ time: '9:5:7', delay: 0 })
    expect(initial_ring(0, 3, 1000).map((p) => p.delay)).toEqual([0, 0, 0])
  })

  it('moves the ring on by one point with the delay at two decimals, or none', () => {
    const ring = initial_ring(new Date(2025, 0, 1, 9, 5, 7).getTime(), 3, 5000)
    const next = advance_ring(ring, new Date(2025, 0, 1, 9, 5, 12).getTime(), 12.34567)
    expect(next).toEqual([ring[1], ring[2], { time: '9:5:12', delay: 12.35 }])
    expect(advance_ring(next, 0, undefined).at(-1).delay).toBeUndefined()
    expect(advance_ring(next, 0, 0).at(-1).delay).toBe(0)
    expect(ring).toHaveLength(3) // the old ring is left as it was
  })

  it.each([
    [12.34567, '当前时延：12.346 毫秒'],
    [0.0004, '当前时延：0.000 毫秒'],
    [1500, '当前时延：1500.000 毫秒'],
    [undefined, '当前时延：连接异常'],
    [0, '当前时延：连接异常'],
  ])('delay %s reads %j', (delay, text) => {
    expect(delay_text(delay)).toBe(text)
  })

  it('chart settings: area, monotone, points, url title, one left axis 0–1000 titled 时延（毫秒）', () => {
    const ring = [{ time: '9:5:7', delay: 5000 }]
    const options = chart_options(URL_A, ring)
    expect(options.title).toEqual({ show: true, text: URL_A })
    expect(options.dataset).toEqual([{ id: 'id0', dimensions: ['time', 'delay'], source: ring }])
    expect(options.yAxis).toHaveLength(1)
    expect(options.yAxis[0]).toMatchObject({ type: 'value', position: 'left', name: '时延（毫秒）', min: 0, max: 1000 })
    expect(options.series).toHaveLength(1)
    expect(options.series[0]).toMatchObject({
      type: 'line',
      datasetId: 'id0',
      encode: { x: 'time', y: 'delay' },
      smooth: true,
      smoothMonotone: 'x',
      areaStyle: {},
      showSymbol: true,
    })
  })
})

describe('probe', () => {
  function clock(...stamps) {
    const now = vi.fn()
    for (const s of stamps) now.mockReturnValueOnce(s)
    return now
  }

  it('answers the round trip for status 200 and the body "Ok", asking GET, 15 s, text', async () => {
    fake.http.respond(URL_A, { status: 200, data: 'Ok' })
    await expect(probe(URL_A, clock(1000, 1012.34567))).resolves.toBeCloseTo(12.34567, 9)
    expect(fake.http.requests).toEqual([
      { url: URL_A, method: 'GET', headers: {}, timeout: 15, responseType: 'text', body: undefined },
    ])
  })

  it.each([
    ['the body OK', { status: 200, data: 'OK' }],
    ['the body Ok and a line break', { status: 200, data: 'Ok\n' }],
    ['an empty body', { status: 200, data: '' }],
    ['status 500', { status: 500, data: 'Ok' }],
    ['status 204', { status: 204, data: 'Ok' }],
    ['a time-out', () => { throw `request timed out: ${URL_A}: Operation timed out` }],
  ])('fails for %s', async (_what, response) => {
    fake.http.respond(URL_A, response)
    await expect(probe(URL_A, clock(0, 5))).resolves.toBeUndefined()
  })

  it('fails for a refused connection, and asks nothing without a url', async () => {
    await expect(probe(URL_A)).resolves.toBeUndefined()
    expect(fake.http.requests).toHaveLength(1)
    await expect(probe('')).resolves.toBeUndefined()
    await expect(probe(undefined)).resolves.toBeUndefined()
    expect(fake.http.requests).toHaveLength(1)
  })
})

describe('ServiceMonitor', () => {
  const chart_of = (wrapper) => getInstanceByDom(wrapper.find('[data-test=monitor-chart]').element)
  const ring_of = (wrapper) => chart_of(wrapper).getOption().dataset[0].source

  function mount_monitor(props) {
    const delays = []
    const wrapper = mount(ServiceMonitor, {
      props: { 'onUpdate:delay': (d) => delays.push(d), ...props },
      attachTo: document.body,
    })
    return { wrapper, delays }
  }

  it('runs the ring timer before the probe timer, shows the delay and records it one period later', async () => {
    vi.useFakeTimers({ toFake: FAKED, now: new Date(2025, 0, 1, 9, 5, 7) })
    // The high-resolution clock moves only while the service answers; then the service goes away.
    let t = 1000
    vi.spyOn(window.performance, 'now').mockImplementation(() => t)
    fake.http.respond(URL_A, () => {
      if (fake.http.requests.length > 1) throw 'connection refused'
      t += 12.34567
      return { status: 200, data: 'Ok' }
    })
    const { wrapper, delays } = mount_monitor({ url: URL_A, interval: 5000, count: 20 })
    const element = wrapper.find('[data-test=monitor-chart]').element
    expect(element.id).toMatch(/^[A-Za-z0-9_-]{21}$/)
    expect(ring_of(wrapper)).toEqual(initial_ring(Date.now(), 20, 5000))
    expect(chart_of(wrapper).getOption().title[0].text).toBe(URL_A)
    expect(wrapper.find('[data-test=monitor-delay]').text()).toBe('当前时延：连接异常')
    expect(fake.http.requests).toHaveLength(0)

    await vi.advanceTimersByTimeAsync(5000)
    // The ring moved before this period's probe ended.
    expect(ring_of(wrapper)).toHaveLength(20)
    expect(ring_of(wrapper).at(-1)).toEqual({ time: '9:5:12', delay: undefined })
    expect(fake.http.requests).toHaveLength(1)
    expect(delays).toHaveLength(1)
    expect(delays[0]).toBeCloseTo(12.34567, 9)
    expect(wrapper.find('[data-test=monitor-delay]').text()).toBe('当前时延：12.346 毫秒')

    await vi.advanceTimersByTimeAsync(5000)
    expect(ring_of(wrapper).at(-1)).toEqual({ time: '9:5:17', delay: 12.35 })
    expect(ring_of(wrapper)[0]).toEqual({ time: '9:3:42', delay: 0 })
    // The next probe fails (the service is gone): no delay.
    expect(delays).toHaveLength(2)
    expect(delays.at(-1)).toBeUndefined()
    expect(wrapper.find('[data-test=monitor-delay]').text()).toBe('当前时延：连接异常')
    expect(chart_of(wrapper).getOption().yAxis[0].max).toBe(1000)

    wrapper.unmount()
    expect(vi.getTimerCount()).toBe(0)
    await vi.advanceTimersByTimeAsync(20000)
    expect(fake.http.requests).toHaveLength(2)
  })

  it('starts a probe at every tick without waiting, and takes each result as it arrives', async () => {
    vi.useFakeTimers({ toFake: FAKED })
    const pending = []
    fake.http.respond(URL_A, () => new Promise((resolve) => pending.push(resolve)))
    const { wrapper, delays } = mount_monitor({ url: URL_A, interval: 1000, count: 3 })
    await vi.advanceTimersByTimeAsync(3000)
    expect(fake.http.requests).toHaveLength(3)
    expect(ring_of(wrapper).map((p) => p.delay)).toEqual([undefined, undefined, undefined])
    pending[1]({ status: 200, data: 'Ok' })
    await flushPromises()
    expect(delays).toHaveLength(1)
    pending[0]({ status: 500, data: 'Ok' })
    await flushPromises()
    expect(delays).toHaveLength(2)
    expect(delays[1]).toBeUndefined()
    wrapper.unmount()
  })

  it('defaults to 20 points every 5000 ms; without a url it probes nothing', async () => {
    vi.useFakeTimers({ toFake: FAKED })
    const { wrapper } = mount_monitor({ url: '' })
    expect(ring_of(wrapper)).toHaveLength(20)
    await vi.advanceTimersByTimeAsync(4999)
    expect(ring_of(wrapper).at(-1).delay).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(ring_of(wrapper).at(-1).delay).toBeUndefined()
    expect(fake.http.requests).toHaveLength(0)
    expect(wrapper.text()).toContain('当前时延：连接异常')
    wrapper.unmount()
  })
})

describe('Recruiter page', () => {
  async function at_recruiter(config) {
    // The configuration value of the page load: absent when the file is missing.
    if (config) fake.files.set('/opt/qv/config.json', JSON.stringify(config))
    await load_server_config()
    const mounted = await logged_in_at('/resume_info', { spies: false })
    await mounted.router.push('/recruiter')
    await vi.dynamicImportSettled()
    await flushPromises()
    return mounted
  }
  const passphrase_input = (wrapper) => wrapper.find('[data-test=staff-passphrase] input')
  async function unlock(wrapper) {
    await passphrase_input(wrapper).setValue(STAFF.passphrase)
    await vi.dynamicImportSettled()
    await flushPromises()
  }

  it('is locked with a focused, hidden field, and opens the moment the last character is typed', async () => {
    const { wrapper } = await at_recruiter({ registrar: 'http://127.0.0.1:1/', receiver: 'http://127.0.0.1:2' })
    expect(wrapper.find('.recruiter .n-card-header').text()).toContain('招聘人员功能')
    const input = passphrase_input(wrapper)
    expect(input.attributes('type')).toBe('password')
    expect(input.attributes('placeholder')).toBe('请输入招聘人员口令')
    expect(document.activeElement).toBe(input.element)

    const chars = [...STAFF.passphrase]
    for (let i = 1; i < chars.length; i++) {
      await input.setValue(chars.slice(0, i).join(''))
      expect(wrapper.find('[data-test=staff-tools]').exists()).toBe(false)
    }
    await unlock(wrapper)
    const tools = wrapper.find('[data-test=staff-tools]')
    expect(tools.exists()).toBe(true)
    expect(passphrase_input(wrapper).exists()).toBe(false)
    expect(tools.text()).toContain('简历导出')
    expect(tools.text()).toContain('JSON明文导出')
    expect(tools.text()).toContain('点击下面的按钮将填报的简历信息以JSON格式明文导出，可用于在后台提交简历。请勿修改导出的文件名。')
    expect(tools.text()).toContain('报名序号申请服务时延（单位：毫秒）')
    expect(tools.text()).toContain('加密简历上传服务时延（单位：毫秒）')
    expect(wrapper.find('[data-test=export]').text()).toBe('导出明文简历文件')
    // The monitors probe the URLs exactly as written in the configuration.
    const charts = wrapper.findAll('[data-test=monitor-chart]')
    expect(charts.map((c) => getInstanceByDom(c.element).getOption().title[0].text)).toEqual([
      'http://127.0.0.1:1/',
      'http://127.0.0.1:2',
    ])
    expect(charts[0].element.id).not.toBe(charts[1].element.id)
  })

  it('without a configuration both monitors fail at every probe', async () => {
    vi.useFakeTimers({ toFake: FAKED })
    const { wrapper } = await at_recruiter()
    await unlock(wrapper)
    await vi.advanceTimersByTimeAsync(10000)
    expect(wrapper.findAll('[data-test=monitor-delay]').map((d) => d.text())).toEqual([
      '当前时延：连接异常',
      '当前时延：连接异常',
    ])
    expect(fake.http.requests).toHaveLength(0)
  })

  it('leaving stops the monitors and locks the page again; "返回" goes back', async () => {
    vi.useFakeTimers({ toFake: FAKED })
    const { wrapper, router } = await at_recruiter({ registrar: URL_A, receiver: URL_A })
    fake.http.respond(URL_A, { status: 200, data: 'Ok' })
    await unlock(wrapper)
    await vi.advanceTimersByTimeAsync(5000)
    expect(fake.http.requests).toHaveLength(2)
    expect(wrapper.findAll('[data-test=monitor-delay]').map((d) => d.text())).not.toContain('当前时延：连接异常')

    await wrapper.find('[data-test=back]').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/resume_info/basic_info')
    expect(wrapper.find('[data-test=monitor-chart]').exists()).toBe(false)
    await vi.advanceTimersByTimeAsync(20000)
    expect(fake.http.requests).toHaveLength(2)

    await router.push('/recruiter')
    await vi.dynamicImportSettled()
    await flushPromises()
    expect(passphrase_input(wrapper).exists()).toBe(true)
    expect(passphrase_input(wrapper).element.value).toBe('')
  })

  it('exports the live record through the save dialog', async () => {
    const { wrapper } = await at_recruiter()
    await unlock(wrapper)
    fake.dialogs.answer('save', '/home/kim/x.json')
    await wrapper.find('[data-test=export]').trigger('click')
    await flushPromises()
    expect(fake.dialogs.shown.find((d) => d.kind === 'save').options.defaultPath).toBe(`${TEST_HASH}.json`)
    expect(JSON.parse(fake.files.get('/home/kim/x.json')).resume_hash).toBe(TEST_HASH)
    expect(document.body.textContent).toContain('简历数据已保存至文件：/home/kim/x.json')
  })
})
