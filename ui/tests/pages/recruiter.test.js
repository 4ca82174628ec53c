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
const { getInstanceByDom, init, use } = await import('echarts/core')
const { LineChart } = await import('echarts/charts')
const { DatasetComponent, GridComponent, TitleComponent } = await import('echarts/components')
const { SVGRenderer } = await import('echarts/renderers')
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

  it('the chart: the url as its title, the delays on a left axis titled 时延（毫秒） from 0 to 1000, a monotone area line with points', () => {
    const delays = [100, 900, 950, 100, 5000, 500, undefined, 0]
    const ring = delays.map((delay, i) => ({ time: `9:5:${i * 5}`, delay }))
    const options = chart_options(URL_A, ring)
    expect(options.dataset).toEqual([{ id: 'id0', dimensions: ['time', 'delay'], source: ring }])
    const { texts, ticks, lines, areas, points } = rendered_chart(options)

    expect(texts).toContain(URL_A)
    expect(texts).toContain('时延（毫秒）')
    expect(texts).toEqual(expect.arrayContaining(ring.map((p) => p.time)))
    // The axis keeps 0 to 1000 although one delay is 5000.
    expect(ticks.map((t) => t.text)).toEqual(['0', '200', '400', '600', '800', '1,000'])
    const [zero, top] = [ticks[0], ticks.at(-1)]
    const height_of = (delay) => zero.y + ((top.y - zero.y) * delay) / 1000

    // One line, broken where a point has no delay, drawn as curves through each delay at its
    // height on the axis, none of them swinging beyond its two points.
    expect(lines).toHaveLength(1)
    const pieces = path_pieces(lines[0])
    expect(pieces.map((p) => p.ends.map((e) => e.y))).toEqual([
      delays.slice(0, 6).map((d) => expect.closeTo(height_of(d), 0)),
      [expect.closeTo(height_of(0), 0)],
    ])
    expect(pieces[0].curves).toHaveLength(5)
    for (const curve of pieces[0].curves) expect(monotone(curve)).toBe(true)
    // Monotone along the time axis: the line lies level through every delay, each curve
    // leaving its start and reaching its end without a slope of its own.
    for (const [start, leave, reach, end] of pieces[0].curves) {
      expect([leave.y, reach.y]).toEqual([expect.closeTo(start.y, 1), expect.closeTo(end.y, 1)])
    }
    for (const tick of ticks) expect(tick.x).toBeLessThan(pieces[0].ends[0].x)
    // The area under it is filled, and the points within the axis are marked.
    expect(areas).toHaveLength(1)
    expect(points).toBe(delays.filter((d) => d !== undefined && d <= 1000).length)
  })
})

/** Draws the settings as the monitor draws them (SVG) and reads back what is shown. */
function rendered_chart(options) {
  const element = document.createElement('div')
  document.body.appendChild(element)
  use([LineChart, DatasetComponent, GridComponent, TitleComponent, SVGRenderer])
  const chart = init(element, null, { renderer: 'svg', width: 600, height: 300 })
  chart.setOption(options)
  const svg = element.querySelector('svg')
  const texts = [...svg.querySelectorAll('text')]
  const series = [...svg.querySelectorAll('g[clip-path] > path')]
  const shown = {
    texts: texts.map((t) => t.textContent),
    // The value axis labels, top to bottom reversed: 0 first.
    ticks: texts
      .filter((t) => /^[\d,]+$/.test(t.textContent))
      .map((t) => {
        const [x, y] = t.getAttribute('transform').match(/translate\(([\d.-]+) ([\d.-]+)\)/).slice(1).map(Number)
        return { text: t.textContent, x, y }
      }),
    lines: series.filter((p) => p.getAttribute('fill') === 'none').map((p) => p.getAttribute('d')),
    areas: series.filter((p) => p.getAttribute('fill') !== 'none').map((p) => p.getAttribute('d')),
    // Point marks are the circles (arcs) drawn outside the clipped series.
    points: [...svg.querySelectorAll('path')].filter((p) => p.getAttribute('d').includes('A')).length,
  }
  chart.dispose()
  element.remove()
  return shown
}

/** The pieces of an SVG path of M and C commands: each piece's points and its curves. */
function path_pieces(d) {
  const pieces = []
  for (const [, command, numbers] of d.matchAll(/([A-Za-z])([^A-Za-z]*)/g)) {
    const n = numbers.trim().split(/[\s,]+/).map(Number)
    if (command === 'M') {
      pieces.push({ ends: [{ x: n[0], y: n[1] }], curves: [] })
    } else if (command === 'C') {
      const piece = pieces.at(-1)
      piece.curves.push([piece.ends.at(-1), { x: n[0], y: n[1] }, { x: n[2], y: n[3] }, { x: n[4], y: n[5] }])
      piece.ends.push({ x: n[4], y: n[5] })
    } else {
      throw new Error(`the line holds a ${command} command, not only curves`)
    }
  }
  return pieces
}

/** A cubic curve whose height only rises or only falls from its start to its end. */
function monotone([p0, p1, p2, p3]) {
  const at = (t) => (1 - t) ** 3 * p0.y + 3 * (1 - t) ** 2 * t * p1.y + 3 * (1 - t) * t ** 2 * p2.y + t ** 3 * p3.y
  const direction = Math.sign(p3.y - p0.y)
  let last = p0.y
  for (let i = 1; i <= 100; i++) {
    const y = at(i / 100)
    if (direction === 0 ? Math.abs(y - p0.y) > 1e-6 : (y - last) * direction < -1e-6) return false
    last = y
  }
  return true
}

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
