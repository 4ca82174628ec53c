// The check page: the timeline's items, the emulated progress, the full check that mounts
// the section components out of sight, and the page's generate and preview buttons.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, onMounted, ref } from 'vue'
import { mount } from '@vue/test-utils'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { flushPromises } = await import('../support/mount_app.js')
const { TEST_IDCARD, deferred, logged_in_at, unmount_all } = await import('../support/logged_in.js')
const { COMMITMENT_SENTENCE } = await import('@/pages/commitment/rules.js')
const { LAST_IDCARD_KEY } = await import('@/pages/login/rules.js')
const { RESUME_ERRORS_TEXT } = await import('@/router/guards.js')
const { new_resume_errors } = await import('@/lib/resume_record.js')
const { CHECK_ITEMS, check_results } = await import('@/pages/resume_check/results.js')
const { start_emulated_progress } = await import('@/pages/resume_check/progress.js')
const { FULL_CHECK_ORDER, component_loader, load_full_check } = await import('@/pages/resume_check/full_check.js')
const AllInfo = (await import('@/pages/resume_check/AllInfo.vue')).default
const ResumeCheck = (await import('@/pages/resume_check/index.vue')).default

const PDF = `/home/kim/Documents/${TEST_IDCARD}.pdf`
const failure = (message, field = 'x') => ({ message, field, fieldValue: null })
const errors_of = (...entries) => ({ count: entries.length, errors: entries })
const WAIT = { timeout: 20_000, interval: 50 }

describe('check_results', () => {
  const titles = CHECK_ITEMS.map((item) => item.title)
  const result = (errors, doc, title) => check_results(errors, doc).find((r) => r.title === title)
  const photo = { name: 'a.jpg', data: 'data:image/jpeg;base64,AA==' }

  it('lists fourteen items in timeline order, all passing on a clean record with a photo', () => {
    expect(titles).toEqual([
      '本人承诺', '基本信息', '个人履历', '学生工作', '实习实践', '奖惩情况', '资格证书',
      '学术成果', '爱好特长', '出国（境）经历', '家庭情况', '其他情况', '回避情况', '自我展示',
    ])
    expect(check_results(new_resume_errors(), { life_photos: [photo] }).every((r) => r.ok && !r.entries.length)).toBe(true)
  })

  it.each([
    [
      'a section never opened still counts',
      { paper_publications: errors_of([failure('论文题目为必填项')]) },
      '学术成果', false, [['论文题目为必填项']],
    ],
    [
      'two keys: entries in key order, each entry with its messages',
      {
        basic_info: errors_of([failure('姓名为必填项')], [failure('a'), failure('b')]),
        professional_ranking: errors_of([failure('排名为必填项')]),
      },
      '基本信息', false, [['姓名为必填项'], ['a', 'b'], ['排名为必填项']],
    ],
    ['the second key alone fails the item', { school_punishments: errors_of([failure('处分为必填项')]) }, '奖惩情况', false, [['处分为必填项']]],
    ['a count without its list still fails', { family_members: { count: 2, errors: [] } }, '家庭情况', false, []],
    ['outbound reads the overseas key only', { issued_passports: errors_of([failure('p')]) }, '出国（境）经历', true, []],
  ])('%s', (_what, changes, title, ok, entries) => {
    const errors = { ...new_resume_errors(), ...changes }
    expect(result(errors, { life_photos: [photo] }, title)).toEqual({ title, ok, entries })
  })

  it.each([
    ['no photos', [], false],
    ['no list at all', undefined, false],
    ['one photo', [photo], true],
  ])('the life photos item with %s', (_what, photos, ok) => {
    // Its error key's count plays no part: the document's photos decide.
    const errors = { ...new_resume_errors(), life_photos: { count: ok ? 1 : 0 } }
    expect(result(errors, { life_photos: photos }, '自我展示')).toEqual({
      title: '自我展示', ok, entries: ok ? [] : [['没有上传生活照']],
    })
  })
})

describe('the emulated progress', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }))
  afterEach(() => vi.useRealTimers())

  // 12000 ms in 50 steps: 2 points every 240 ms, held once 95 is reached (at 96, 48 steps in).
  it.each([
    [239, 0],
    [240, 2],
    [479, 2],
    [480, 4],
    [1200, 10],
    [6000, 50],
    [11_519, 94],
    [11_520, 96],
    [12_000, 96],
    [600_000, 96],
  ])('adds 2 every 240 ms: %i ms after the start it shows %i', (ms, shown) => {
    const percent = ref(0)
    start_emulated_progress(percent)
    vi.advanceTimersByTime(ms)
    expect(percent.value).toBe(shown)
  })

  it('stops moving once stopped', () => {
    const percent = ref(0)
    const stop = start_emulated_progress(percent)
    vi.advanceTimersByTime(720)
    stop()
    vi.advanceTimersByTime(60_000)
    expect(percent.value).toBe(6)
  })
})

describe('the full check components', () => {
  it('names the fifteen components in mounting order', () => {
    expect(FULL_CHECK_ORDER).toHaveLength(15)
    expect(FULL_CHECK_ORDER).toEqual([
      'Commitment', 'BasicInfo', 'CurriculumVitae', 'StudentWorks', 'InternshipExperience',
      'GoodBad', 'CareerQualifications', 'GoodAt', 'OutboundInfo', 'FamilyMembers',
      'OtherStatements', 'ProfessionalRanking', 'AvoidanceSituation', 'LifePhotos', 'PaperPublications',
    ])
  })

  it('finds a section page where the router finds it, and leaves out what does not exist', () => {
    const load = () => {}
    const pages = (path) => ({ student_works: load })[path]
    expect(component_loader('StudentWorks', { pages })).toBe(load)
    expect(component_loader('FamilyMembers', { pages })).toBeUndefined()
    expect(component_loader('ProfessionalRanking', { inner: {} })).toBeUndefined()
    expect(component_loader('NoSuchSection', { pages: () => load })).toBeUndefined()
  })

  it('loads the existing components in order once the option lists are ready', async () => {
    const ready = deferred()
    const component = (name) => ({ default: { name } })
    const pages = (path) => ({ family_members: async () => component('F'), basic_info: async () => component('B') })[path]
    const inner = { '../basic_info/ProfessionalRanking.vue': async () => component('P') }
    let loaded
    const order = ['Commitment', 'BasicInfo', 'FamilyMembers', 'ProfessionalRanking']
    load_full_check({ ready: ready.promise, pages, inner, order }).then((list) => (loaded = list))
    await flushPromises()
    expect(loaded).toBeUndefined()
    ready.resolve()
    await flushPromises()
    expect(loaded.map((e) => [e.name, e.component.name])).toEqual([
      ['Commitment', 'Commitment'], ['BasicInfo', 'B'], ['FamilyMembers', 'F'], ['ProfessionalRanking', 'P'],
    ])
  })

  it('a component that cannot be found fails the loading', async () => {
    const pages = (path) => ({ basic_info: async () => ({ default: { name: 'B' } }) })[path]
    await expect(load_full_check({ ready: Promise.resolve(), pages, order: ['BasicInfo', 'FamilyMembers'] })).rejects.toThrow(
      'the full check finds no component FamilyMembers',
    )
  })

  it('the real pages: the commitment, every section page and the ranking', async () => {
    const loaded = await load_full_check()
    const names = loaded.map((e) => e.name)
    expect(names).toEqual(FULL_CHECK_ORDER)
    for (const { name, component } of loaded) expect(component.name).toBe(name)
  })
})

describe('AllInfo', () => {
  const log = []
  const section = (name) =>
    defineComponent({
      name,
      setup(_, { expose }) {
        onMounted(() => log.push(`mounted ${name}`))
        expose({
          check_resume: async () => {
            log.push(`check ${name}`)
            await new Promise((resolve) => setTimeout(resolve, 1))
            log.push(`checked ${name}`)
          },
        })
        return () => h('div')
      },
    })

  beforeEach(() => {
    log.length = 0
  })

  it('mounts every component, then checks each in turn, one after the other', async () => {
    const names = ['A', 'B', 'C']
    const checked = vi.fn()
    const wrapper = mount(AllInfo, {
      props: { load: async () => names.map((name) => ({ name, component: section(name) })), onChecked: checked },
    })
    await vi.waitFor(() => expect(checked).toHaveBeenCalledWith(names), WAIT)
    expect(log).toEqual([
      'mounted A', 'mounted B', 'mounted C',
      'check A', 'checked A', 'check B', 'checked B', 'check C', 'checked C',
    ])
    wrapper.unmount()
  })

  it('left before its components arrive, it mounts and checks nothing', async () => {
    const arrive = deferred()
    const wrapper = mount(AllInfo, { props: { load: () => arrive.promise } })
    wrapper.unmount()
    arrive.resolve([{ name: 'A', component: section('A') }])
    await flushPromises()
    expect(log).toEqual([])
  })
})

describe('the check page', () => {
  beforeEach(() => {
    reset_fake(fake)
  })
  afterEach(() => {
    unmount_all()
    vi.useRealTimers()
    window.localStorage.clear()
    document.body.innerHTML = ''
  })

  const committed = (doc) => {
    doc.personal_commitment.commitment_text = COMMITMENT_SENTENCE
    doc.personal_commitment.promiser = '王小明'
  }
  const with_number = (doc) => {
    doc.basic_info.registration_id = '202417000042'
  }
  const item = (wrapper, title) => wrapper.find(`[data-item="${title}"]`)
  const item_lines = (wrapper, title) => item(wrapper, title).findAll('.check-errors li').map((li) => li.text())
  const passes = (wrapper, title) => item(wrapper, title).classes().includes('n-timeline-item--success-type')
  const bar = (wrapper) => wrapper.find('[data-test=pdf-progress]')
  // The page works the file's path out on a timer of its own when it opens.
  const path_known = (wrapper) =>
    vi.waitFor(() => expect(wrapper.findComponent(ResumeCheck).vm.pdf_path).toBe(PDF), { timeout: 5000 })
  const percent_shown = (wrapper) => Number(bar(wrapper).attributes('aria-valuenow'))

  it('checks every section on opening and lists what fails; the submit guard then refuses', async () => {
    const { wrapper, resume, router, dialog, message } = await logged_in_at('/resume_check', { prepare: committed })
    expect(message.info).toHaveBeenCalledWith('开始检查简历完成度', { duration: 3000 })
    // The curriculum vitae was never opened: its hidden instance adds the first row and checks it.
    await vi.waitFor(() => expect(resume.resume_errors.curriculum_vitae.count).toBeGreaterThan(0), WAIT)
    await flushPromises()
    expect(resume.resume_item.resume_doc.curriculum_vitae.rows).toHaveLength(1)
    expect(wrapper.findAll('[data-test=check-results] .n-timeline-item').map((i) => i.attributes('data-item'))).toEqual(
      CHECK_ITEMS.map((i) => i.title),
    )
    expect(passes(wrapper, '本人承诺')).toBe(true)
    expect(item(wrapper, '本人承诺').text()).toContain('无错误')
    expect(passes(wrapper, '个人履历')).toBe(false)
    const messages = resume.resume_errors.curriculum_vitae.errors.map((entry) => entry.map((f) => f.message).join(''))
    expect(item_lines(wrapper, '个人履历')).toEqual(messages)
    expect(passes(wrapper, '自我展示')).toBe(false)
    expect(item_lines(wrapper, '自我展示')).toEqual(['没有上传生活照'])
    // The full check stays out of sight.
    expect(wrapper.find('.full-check').attributes('hidden')).toBeDefined()

    await router.push('/resume_submit')
    expect(router.currentRoute.value.path).toBe('/resume_check')
    expect(dialog.error).toHaveBeenCalledWith(expect.objectContaining({ content: RESUME_ERRORS_TEXT }))
  })

  it('the hidden basic information takes the login ID from local storage, as its page does', async () => {
    window.localStorage.setItem(LAST_IDCARD_KEY, TEST_IDCARD)
    const { resume } = await logged_in_at('/resume_check', {
      prepare: (doc) => {
        doc.basic_info.identity_card_number = '110105197001010011'
      },
    })
    const info = resume.resume_item.resume_doc.basic_info
    await vi.waitFor(() => expect(info.identity_card_number).toBe(TEST_IDCARD), WAIT)
    expect(info.gender).toBe('女')
  })

  it('a change while the page is open is checked again by its hidden section', async () => {
    const { wrapper, resume } = await logged_in_at('/resume_check', { prepare: committed })
    await vi.waitFor(() => expect(passes(wrapper, '本人承诺')).toBe(true), WAIT)
    resume.resume_item.resume_doc.personal_commitment.promiser = ''
    await vi.waitFor(() => expect(item_lines(wrapper, '本人承诺')).toEqual(['承诺人姓名为必填项']), WAIT)
  })

  it('without a registration number it warns and generates nothing', async () => {
    const generate = vi.fn()
    fake.commands.set('generate_resume_pdf', generate)
    const { wrapper, dialog } = await logged_in_at('/resume_check')
    await wrapper.find('[data-test=generate-pdf]').trigger('click')
    await flushPromises()
    expect(dialog.warning).toHaveBeenCalledWith({
      title: '警告',
      content: '你还没成功申请国考报名序号，请先完成国考报名序号的申请。',
      positiveText: '知道了',
    })
    expect(generate).not.toHaveBeenCalled()
    expect(bar(wrapper).exists()).toBe(false)
  })

  it('generates once at a time, the bar holding at 96 until the answer, then 100 and the success dialog', async () => {
    const answer = deferred()
    const calls = []
    fake.commands.set('generate_resume_pdf', (args) => {
      calls.push(args)
      return answer.promise
    })
    const { wrapper, resume, dialog } = await logged_in_at('/resume_check', { prepare: with_number })
    await path_known(wrapper)
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] })
    const button = wrapper.find('[data-test=generate-pdf]')
    await button.trigger('click')
    await flushPromises()
    expect(button.attributes('disabled')).toBeDefined()
    await button.trigger('click')
    await flushPromises()
    expect(calls).toHaveLength(1)
    expect(calls[0].filename).toBe(PDF)
    expect(JSON.parse(calls[0].content)).toEqual(JSON.parse(JSON.stringify(resume.resume_item.resume_doc)))
    expect(percent_shown(wrapper)).toBe(0)
    vi.advanceTimersByTime(2400)
    await flushPromises()
    expect(percent_shown(wrapper)).toBe(20)
    vi.advanceTimersByTime(120_000)
    await flushPromises()
    expect(percent_shown(wrapper)).toBe(96)

    answer.resolve(JSON.stringify({ result: 'ok', filename: PDF }))
    await flushPromises()
    expect(percent_shown(wrapper)).toBe(100)
    expect(dialog.info).toHaveBeenCalledWith({ title: '成功', content: `已生成PDF简历文件，保存在：${PDF}`, positiveText: '知道了' })
    expect(button.attributes('disabled')).toBeUndefined()
    vi.advanceTimersByTime(10)
    await flushPromises()
    expect(bar(wrapper).exists()).toBe(false)
  })

  it.each([
    ['the writer fails', () => JSON.stringify({ result: 'error', message: 'Error: Permission denied (os error 13)' }), 'Error: Permission denied (os error 13)'],
    ['the command is rejected', () => { throw 'invalid args `content` for command `generate_resume_pdf`' }, 'invalid args `content` for command `generate_resume_pdf`'], // prettier-ignore
  ])('when %s: the error dialog, the bar gone, and the next try starts from 0', async (_what, fail, text) => {
    fake.commands.set('generate_resume_pdf', fail)
    const { wrapper, dialog } = await logged_in_at('/resume_check', { prepare: with_number })
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    const button = wrapper.find('[data-test=generate-pdf]')
    await button.trigger('click')
    await flushPromises()
    expect(dialog.error).toHaveBeenCalledWith({
      title: '错误',
      content: `生成简历PDF文件错误。系统信息如下：${text}`,
      positiveText: '知道了',
    })
    expect(bar(wrapper).exists()).toBe(false)
    expect(button.attributes('disabled')).toBeUndefined()

    const answer = deferred()
    fake.commands.set('generate_resume_pdf', () => answer.promise)
    await button.trigger('click')
    await flushPromises()
    expect(percent_shown(wrapper)).toBe(0)
    vi.advanceTimersByTime(960)
    await flushPromises()
    expect(percent_shown(wrapper)).toBe(8)
    answer.resolve(JSON.stringify({ result: 'ok', filename: PDF }))
    await flushPromises()
  })

  it('preview: the error dialog while there is no file, the embedded view of its local-file URL once there is', async () => {
    const { wrapper, dialog } = await logged_in_at('/resume_check')
    await path_known(wrapper)
    const preview = wrapper.find('[data-test=preview-pdf]')
    await preview.trigger('click')
    await flushPromises()
    expect(dialog.error).toHaveBeenCalledWith({
      title: '错误',
      content: '还没有生成的PDF简历文件，请先按“生成PDF简历”按钮生成PDF简历文件',
      positiveText: '知道了',
    })
    expect(document.querySelector('.pdf-preview')).toBeNull()

    fake.files.set(PDF, '%PDF-1.7')
    await preview.trigger('click')
    await flushPromises()
    const shown = document.querySelector('.pdf-preview')
    expect(shown.querySelector('.n-card-header').textContent).toContain(`预览简历 - ${PDF}`)
    const view = shown.querySelector('embed')
    expect(view.getAttribute('src')).toBe(fake.convertFileSrc(PDF))
    expect(view.getAttribute('type')).toBe('application/pdf')
    expect(fake.opened).toEqual([])
  })

  it.each([
    ['the file check', 'linux', () => vi.spyOn(fake.fs, 'exists').mockRejectedValue('forbidden path: $DOCUMENT'),
      'forbidden path: $DOCUMENT'],
    ['the system handler', 'darwin', () => vi.spyOn(fake.opener, 'open').mockRejectedValue(new Error('no handler')),
      'no handler'],
  ])('preview: a failure of %s shows the error dialog and leaves the page usable', async (_, platform, fail, text) => {
    const { wrapper, app, dialog } = await logged_in_at('/resume_check')
    app.platform_name = platform
    fake.files.set(PDF, '%PDF-1.7')
    await path_known(wrapper)
    const failing = fail()
    await wrapper.find('[data-test=preview-pdf]').trigger('click')
    await flushPromises()
    expect(dialog.error).toHaveBeenCalledWith({
      title: '错误',
      content: `预览简历PDF文件错误。系统信息如下：${text}`,
      positiveText: '知道了',
    })
    expect(document.querySelector('.pdf-preview')).toBeNull()
    // Nothing stays busy: once the failure has gone, the next click shows the preview.
    failing.mockRestore()
    app.platform_name = 'linux'
    await wrapper.find('[data-test=preview-pdf]').trigger('click')
    await flushPromises()
    expect(document.querySelector('.pdf-preview')).not.toBeNull()
    expect(dialog.error).toHaveBeenCalledTimes(1)
  })

  it('preview on darwin opens the file with the system handler', async () => {
    const { wrapper, app } = await logged_in_at('/resume_check')
    app.platform_name = 'darwin'
    fake.files.set(PDF, '%PDF-1.7')
    await path_known(wrapper)
    await wrapper.find('[data-test=preview-pdf]').trigger('click')
    await flushPromises()
    expect(fake.opened).toEqual([PDF])
    expect(document.querySelector('.pdf-preview')).toBeNull()
  })
})
