// The section page frame on two small sections of its own: a switchable row section
// (honers_awards, whose errors go under honors_awards) and an object section.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { defineComponent, h, nextTick, onMounted } = await import('vue')
const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, feedback, flushPromises, checks_done, hold_timers } = await import('../support/mount_section.js')
const { ref } = await import('vue')
const { check_sections, useSection } = await import('@/composables/useSection.js')
const { SectionCard, SectionFields, SectionFooter, SectionHelp, SectionPages, SectionRows } = await import('@/components/section/index.js')
const { required_rule } = await import('@/lib/form_helpers.js')
const { local_midnight } = await import('@/lib/months.js')
const { STORE_FILE_NAME } = await import('@/stores/resume.js')

const JANUARY_2022 = local_midnight(2022, 1, 1)
const LEVELS = [
  { label: '校级奖励', value: '校级奖励' },
  { label: '国家级奖励', value: '国家级奖励' },
]
const SCHOOLS = [
  { label: '北京市', value: '北京市', children: [{ label: '北京大学', value: '北京大学' }] },
  { label: '其他', value: '其他' },
]

const ROW_FIELDS = [
  { key: 'date', label: '获奖年月', widget: 'month', span: 8, rules: [required_rule('获奖年月')] },
  {
    key: 'university',
    label: '获奖学校/单位',
    widget: 'cascader',
    options: SCHOOLS,
    span: 16,
    rules: [required_rule('学校/单位')],
    on_change: (row, value) => {
      row.university_name = value === '其他' ? '' : value
    },
  },
  {
    key: 'university_name',
    label: '大学/单位 名称',
    span: 16,
    shown: (row) => row.university === '其他',
    rules: [required_rule('学校/单位')],
  },
  { key: 'honor_level', label: '奖励级别', widget: 'select', options: LEVELS, span: 8, rules: [required_rule('奖励级别')] },
  { key: 'honor_name', label: '奖励名称', span: 16, rules: [required_rule('奖励名称')] },
]

let last_frame
const Honours = defineComponent({
  name: 'HonorsAwards',
  setup(_, { expose }) {
    const frame = useSection('honers_awards', { new_row: () => ({ date: JANUARY_2022 }) })
    last_frame = frame
    expose({ check_resume: frame.check_resume })
    return () =>
      h(
        SectionCard,
        { title: '奖励情况', help: ['填写校级以上奖励'], switchLabel: '是否有获得奖励的情况', page: 'good_bad' },
        { default: () => h(SectionRows, { fields: ROW_FIELDS }) },
      )
  },
})

const OBJECT_FIELDS = [
  { key: 'kind', label: '种类', widget: 'select', options: [{ label: 'a', value: 'a' }, { label: 'b', value: 'b' }] },
  { key: 'detail', label: '说明', shown: (section) => section.kind === 'b', rules: [required_rule('说明')] },
  { key: 'rank', label: '排名', widget: 'number', rules: [required_rule('排名')] },
  { key: 'tags', label: '标签', widget: 'custom', rules: [required_rule('标签')] },
]

const Statements = defineComponent({
  setup() {
    const frame = useSection('good_at')
    last_frame = frame
    return () =>
      h(SectionCard, { title: '爱好特长', page: 'good_at' }, {
        default: () => h(SectionFields, { fields: OBJECT_FIELDS, model: frame.section }, { 'field-tags': () => h('span', 'tags') }),
      })
  },
})

const three_rows = (doc) => {
  doc.honers_awards = {
    have_this: true,
    rows: [
      { date: JANUARY_2022, university: '北京大学', university_name: '北京大学', honor_level: '校级奖励', honor_name: 'A' },
      { date: JANUARY_2022, university: '北京大学', university_name: '北京大学', honor_level: '校级奖励' },
      { date: JANUARY_2022, university: '北京大学', university_name: '北京大学', honor_level: '校级奖励', honor_name: 'C' },
    ],
  }
}

const SENTINEL = Object.freeze({ count: -1, errors: [] })

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

describe('the check', () => {
  it('writes SectionErrors in the validator shape under honors_awards, in page order', async () => {
    const { wrapper, resume } = await mount_section(Honours, {
      prepare: (doc) => {
        doc.honers_awards = { have_this: true, rows: [{ date: JANUARY_2022 }, { university: '其他', university_name: '' }] }
      },
    })
    const entry = resume.resume_errors.honors_awards
    expect(resume.resume_errors.honers_awards).toBeUndefined()
    expect(entry.errors.map((e) => e[0].field)).toEqual([
      'rows[0].university',
      'rows[0].honor_level',
      'rows[0].honor_name',
      'rows[1].date',
      'rows[1].university_name',
      'rows[1].honor_level',
      'rows[1].honor_name',
    ])
    expect(entry.count).toBe(7)
    expect(entry.errors[4]).toEqual([{ message: '学校/单位为必填项', field: 'rows[1].university_name', fieldValue: '' }])
    expect(entry.errors[0][0]).toEqual({ message: '学校/单位为必填项', field: 'rows[0].university' })
    // The feedback lines show under their fields.
    expect(feedback(wrapper, 'rows[1].university_name')).toEqual(['学校/单位为必填项'])
    expect(feedback(wrapper, 'rows[0].date')).toEqual([])
    wrapper.unmount()
  })
})

const names = (resume) => resume.resume_item.resume_doc.honers_awards.rows.map((row) => row.honor_name ?? '')

describe('row operations', () => {
  it.each([
    ['move-up', 0, ['A', '', 'C'], false, false],
    ['move-down', 2, ['A', '', 'C'], false, false],
    ['move-up', 1, ['', 'A', 'C'], true, true],
    ['move-down', 0, ['', 'A', 'C'], true, true],
    ['move-down', 1, ['A', 'C', ''], true, true],
    ['remove', 1, ['A', 'C'], false, true],
    ['remove', 0, ['', 'C'], false, true],
    ['add-row', null, ['A', '', 'C', ''], true, true],
  ])('%s on row %s gives %j (form rebuilt: %s, checked: %s)', async (button, index, after, rebuilt, checked) => {
    const { wrapper, resume } = await mount_section(Honours, { prepare: three_rows })
    const form = wrapper.find('form').element
    const generation = last_frame.generation.value
    resume.resume_errors.honors_awards = SENTINEL
    const where = index === null ? '' : `[data-row="${index}"] `
    await wrapper.find(`${where}[data-test="${button}"]`).trigger('click')
    await checks_done()
    expect(names(resume)).toEqual(after)
    expect(last_frame.generation.value !== generation).toBe(rebuilt)
    expect(wrapper.find('form').element !== form).toBe(rebuilt)
    expect(resume.resume_errors.honors_awards !== SENTINEL).toBe(checked)
    if (button === 'add-row') expect(resume.resume_item.resume_doc.honers_awards.rows[3]).toEqual({ date: JANUARY_2022 })
    wrapper.unmount()
  })

  it('after a move the feedback lines stand under the rows at their new places', async () => {
    const { wrapper } = await mount_section(Honours, { prepare: three_rows })
    expect(feedback(wrapper, 'rows[1].honor_name')).toEqual(['奖励名称为必填项'])
    expect(feedback(wrapper, 'rows[0].honor_name')).toEqual([])
    await wrapper.find('[data-row="1"] [data-test="move-up"]').trigger('click')
    await checks_done()
    expect(feedback(wrapper, 'rows[0].honor_name')).toEqual(['奖励名称为必填项'])
    expect(feedback(wrapper, 'rows[1].honor_name')).toEqual([])
    wrapper.unmount()
  })

  it('the row buttons carry their hover tips and take no keyboard focus; the cross is in the error colour', async () => {
    const { wrapper } = await mount_section(Honours, { prepare: three_rows })
    const header = wrapper.find('[data-row="0"]')
    expect(header.text()).toContain('1.')
    const buttons = ['move-up', 'move-down', 'remove'].map((b) => header.find(`[data-test="${b}"]`))
    expect(buttons.map((b) => b.attributes('aria-label'))).toEqual(['上移此项', '下移此项', '删除此项'])
    expect(buttons.map((b) => b.attributes('tabindex'))).toEqual(['-1', '-1', '-1'])
    expect(buttons[2].classes()).toContain('n-button--error-type')
    expect(document.body.textContent).not.toContain('删除此项')
    await buttons[2].trigger('mouseenter')
    // The tip shows after the widget kit's own hover delay.
    await vi.waitFor(() => expect(document.body.textContent).toContain('删除此项'), { timeout: 5000 })
    expect(wrapper.find('[data-test="add-row"]').text()).toBe('增加')
    wrapper.unmount()
  })

  it('a delayed check that fires after the page was left does nothing', async () => {
    const { wrapper, resume } = await mount_section(Honours, { prepare: three_rows })
    const later = hold_timers()
    await wrapper.find('[data-row="2"] [data-test="remove"]').trigger('click')
    await flushPromises()
    wrapper.unmount()
    resume.resume_errors.honors_awards = SENTINEL
    await later()
    expect(resume.resume_errors.honors_awards).toBe(SENTINEL)
  })
})

describe('have_this', () => {
  it('off hides help, rows and "增加"; on adds one default row; off again deletes every row', async () => {
    const { wrapper, resume } = await mount_section(Honours)
    const section = resume.resume_item.resume_doc.honers_awards
    const switch_ = () => wrapper.find('[data-test="have-this"] .n-switch')
    expect(resume.resume_errors.honors_awards).toEqual({ count: 0, errors: [] })
    expect(wrapper.find('.section-help').exists()).toBe(false)
    expect(wrapper.find('[data-test="add-row"]').exists()).toBe(false)
    expect(switch_().attributes('aria-checked')).toBe('false')
    expect(switch_().text()).toContain('无')

    await switch_().trigger('click')
    await checks_done()
    expect(section).toEqual({ rows: [{ date: JANUARY_2022 }], have_this: true })
    expect(switch_().attributes('aria-checked')).toBe('true')
    expect(wrapper.find('.section-help').text()).toContain('填写校级以上奖励')
    expect(resume.resume_errors.honors_awards.count).toBe(3)

    // On with no rows passes.
    await wrapper.find('[data-row="0"] [data-test="remove"]').trigger('click')
    await checks_done()
    expect(resume.resume_errors.honors_awards).toEqual({ count: 0, errors: [] })
    await wrapper.find('[data-test="add-row"]').trigger('click')
    await wrapper.find('[data-test="add-row"]').trigger('click')
    await checks_done()
    expect(section.rows.length).toBe(2)
    expect(resume.resume_errors.honors_awards.count).toBe(6)

    await switch_().trigger('click')
    expect(section.rows).toEqual([])
    expect(section.have_this).toBe(false)
    await checks_done()
    expect(resume.resume_errors.honors_awards).toEqual({ count: 0, errors: [] })
    expect(wrapper.find('[data-row="0"]').exists()).toBe(false)

    await switch_().trigger('click')
    await flushPromises()
    expect(section.rows).toEqual([{ date: JANUARY_2022 }])
    wrapper.unmount()
  })

  it.each([
    ['by default checks once more 50 ms after turning it off', undefined, true],
    ['with off_check_delay null only the change of rows checks', null, false],
  ])('%s', async (_what, off_check_delay, checked_later) => {
    const Switchable = defineComponent({
      setup() {
        useSection('honers_awards', { new_row: () => ({}), off_check_delay })
        return () => h(SectionCard, { title: '奖励情况', switchLabel: '是否有获得奖励的情况' }, { default: () => h(SectionRows) })
      },
    })
    const { wrapper, resume } = await mount_section(Switchable, { prepare: three_rows })
    // Which checks the click schedules, not how soon they run: a loaded machine may be slow.
    const timers = vi.spyOn(window, 'setTimeout')
    await wrapper.find('[data-test="have-this"] .n-switch').trigger('click')
    await flushPromises()
    expect(resume.resume_item.resume_doc.honers_awards.rows).toEqual([])
    expect(resume.resume_errors.honors_awards).toEqual({ count: 0, errors: [] })
    const later = timers.mock.calls.filter(([, ms]) => ms === 50)
    timers.mockRestore()
    expect(later.length).toBe(checked_later ? 1 : 0)
    if (checked_later) {
      // What it schedules is the section's check.
      resume.resume_errors.honors_awards = SENTINEL
      await later[0][0]()
      expect(resume.resume_errors.honors_awards).toEqual({ count: 0, errors: [] })
    }
    wrapper.unmount()
  })
})

describe('fields', () => {
  it('a hidden field is not validated; shown again, it is; 0 fails the required rule, [] passes', async () => {
    const { wrapper, resume } = await mount_section(Statements, {
      prepare: (doc) => {
        doc.good_at = { rank: 0, tags: [] }
      },
    })
    const section = resume.resume_item.resume_doc.good_at
    const failing = () => resume.resume_errors.good_at.errors.map((e) => e[0].field)
    expect(failing()).toEqual(['rank'])
    expect(resume.resume_errors.good_at.errors[0][0]).toEqual({ message: '排名为必填项', field: 'rank', fieldValue: 0 })

    section.kind = 'b'
    await nextTick()
    await flushPromises()
    expect(wrapper.find('[data-path="detail"]').exists()).toBe(true)
    expect(failing()).toEqual(['detail', 'rank'])

    section.kind = 'a'
    await nextTick()
    await flushPromises()
    expect(section.detail).toBeUndefined()
    expect(failing()).toEqual(['rank'])

    section.kind = 'b'
    section.rank = 2
    await nextTick()
    await flushPromises()
    expect(failing()).toEqual(['detail'])
    wrapper.unmount()
  })

  it('labels beside their fields all take the width of the widest one shown, whenever fields come or go', async () => {
    // No layout here: a label is as wide as its text at 14 px a character, or as its set width.
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function () {
      const width = this.classList.contains('n-form-item-label')
        ? this.style.width ? Number.parseFloat(this.style.width) : this.textContent.length * 14
        : 0
      return { x: 0, y: 0, left: 0, top: 0, right: width, bottom: 0, width, height: 0 }
    })
    const fields = [
      { key: 'kind', label: '状态', widget: 'select', options: [{ label: 'a', value: 'a' }, { label: 'b', value: 'b' }] },
      { key: 'degree', label: '中外合作办学', shown: (section) => section.kind === 'b' },
      { key: 'period', label: '身份', shown: (section) => section.kind === 'b' },
      { key: 'school', label: '毕业院校' },
    ]
    const Labelled = defineComponent({
      setup() {
        const frame = useSection('good_at')
        return () => h(SectionCard, { title: '爱好特长' }, { default: () => h(SectionFields, { fields, model: frame.section }) })
      },
    })
    const { wrapper, resume } = await mount_section(Labelled)
    const widths = () => wrapper.findAll('.n-form-item-label').map((label) => label.element.style.width)
    expect(widths()).toEqual(['56px', '56px'])

    resume.resume_item.resume_doc.good_at.kind = 'b'
    await flushPromises()
    await vi.waitFor(() => expect(widths()).toEqual(['84px', '84px', '84px', '84px']))

    resume.resume_item.resume_doc.good_at.kind = 'a'
    await flushPromises()
    await vi.waitFor(() => expect(widths()).toEqual(['56px', '56px']))
    wrapper.unmount()
    rect.mockRestore()
  })

  it('a record lacking the section gets a new record\'s section', async () => {
    const { wrapper, resume } = await mount_section(Honours, {
      prepare: (doc) => {
        delete doc.honers_awards
      },
    })
    expect(resume.resume_item.resume_doc.honers_awards).toEqual({ rows: [] })
    wrapper.unmount()
  })
})

describe('footer', () => {
  it('saves with the message of the outcome', async () => {
    const { wrapper, resume, app } = await mount_section(Honours, { prepare: three_rows })
    await wrapper.find('[data-test="save"]').trigger('click')
    await flushPromises()
    expect(app.message.success).toHaveBeenCalledWith('简历信息已保存', { duration: 1000 })
    const [[, record]] = fake.saved.get(STORE_FILE_NAME)
    expect(record.resume_doc.honers_awards.rows.length).toBe(3)

    resume.resume_hash = ''
    await wrapper.find('[data-test="save"]').trigger('click')
    await flushPromises()
    expect(app.message.error).toHaveBeenCalledWith('简历保存失败', { duration: 5000 })
    wrapper.unmount()
  })

  it('goes to the neighbour pages and runs the check', async () => {
    const { wrapper, router, resume } = await mount_section(Honours, { prepare: three_rows })
    const texts = wrapper.findAll('.section-footer button').map((b) => b.text())
    expect(texts).toEqual(['上一页', '下一页', '检查填报内容', '保存填报内容'])
    await wrapper.find('[data-test="previous-page"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/resume_info/internship_experience')
    await wrapper.find('[data-test="next-page"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/resume_info/career_qualifications')
    resume.resume_errors.honors_awards = SENTINEL
    await wrapper.find('[data-test="check"]').trigger('click')
    await flushPromises()
    expect(resume.resume_errors.honors_awards.count).toBe(1)
    wrapper.unmount()
  })
})

describe('pages', () => {
  const Punishments = defineComponent({
    setup(_, { expose }) {
      const frame = useSection('school_punishments', { new_row: () => ({}) })
      expose({ check_resume: frame.check_resume })
      return () =>
        h(SectionCard, { title: '处分情况', switchLabel: '是否有获得处分的情况' }, {
          default: () => h(SectionRows, { fields: [{ key: 'reason', label: '处分原因', rules: [required_rule('处分原因')] }] }),
        })
    },
  })

  it('a page of two sections checks both from its one footer', async () => {
    const Host = defineComponent({
      setup() {
        const honours = ref()
        const punishments = ref()
        const check_resume = () => check_sections(honours, punishments)
        return () =>
          h('div', [
            h(Honours, { ref: honours }),
            h(Punishments, { ref: punishments }),
            h(SectionFooter, { page: 'good_bad', check: check_resume, indent: true }),
          ])
      },
    })
    const { wrapper, resume } = await mount_section(Host, {
      prepare: (doc) => {
        three_rows(doc)
        doc.school_punishments = { have_this: true, rows: [{}] }
      },
    })
    // Honours ends with its own footer; the host's footer is the last one.
    expect(wrapper.findAll('.section-footer').length).toBe(2)
    resume.resume_errors.honors_awards = SENTINEL
    resume.resume_errors.school_punishments = SENTINEL
    const footers = wrapper.findAll('.section-footer')
    await footers[1].find('[data-test="check"]').trigger('click')
    await flushPromises()
    expect(resume.resume_errors.honors_awards.count).toBe(1)
    expect(resume.resume_errors.school_punishments.errors.map((e) => e[0].message)).toEqual(['处分原因为必填项'])
    expect(resume.resume_errors.good_bad).toEqual({ count: 0, errors: [] })
    wrapper.unmount()
  })

  it('SectionPages: the sections one below the other, one indented footer, a check_resume that checks both', async () => {
    const Host = defineComponent({
      setup(_, { expose }) {
        const pages = ref()
        expose({ check_resume: () => pages.value.check_resume() })
        return () => h(SectionPages, { ref: pages, page: 'good_bad', sections: [Honours, Punishments] })
      },
    })
    const { wrapper, resume } = await mount_section(Host, {
      prepare: (doc) => {
        three_rows(doc)
        doc.school_punishments = { have_this: true, rows: [{}] }
      },
    })
    expect(wrapper.findAll('.section-card').map((c) => c.attributes('data-section'))).toEqual(['honers_awards', 'school_punishments'])
    resume.resume_errors.honors_awards = SENTINEL
    resume.resume_errors.school_punishments = SENTINEL
    await wrapper.vm.check_resume()
    expect(resume.resume_errors.honors_awards.count).toBe(1)
    expect(resume.resume_errors.school_punishments.errors.map((e) => e[0].message)).toEqual(['处分原因为必填项'])
    // Honours ends with a footer of its own here; the page's is the indented one.
    expect(wrapper.findAll('.section-footer.indent').length).toBe(1)
    wrapper.unmount()
  })

  it('SectionPages checks once more after mounting only when asked, after the sections\' own checks', async () => {
    const calls = []
    const Counting = (key) =>
      defineComponent({
        setup(_, { expose }) {
          onMounted(() => calls.push(`mounted ${key}`))
          expose({ check_resume: () => calls.push(key) })
          return () => h('div')
        },
      })
    const sections = [Counting('a'), Counting('b')]
    for (const [check_on_mount, expected] of [
      [true, ['mounted a', 'mounted b', 'a', 'b']],
      [false, ['mounted a', 'mounted b']],
    ]) {
      calls.length = 0
      const Host = defineComponent({
        setup: () => () => h(SectionPages, { page: 'outbound_info', sections, checkOnMount: check_on_mount }),
      })
      const { wrapper } = await mount_section(Host)
      expect(calls).toEqual(expected)
      wrapper.unmount()
    }
  })

  it('the first page has no previous page; the last one goes on to the registration number', async () => {
    const Pages = defineComponent({
      setup() {
        useSection('life_photos')
        return () => h('div', [h(SectionFooter, { page: 'basic_info', check: () => {} }), h(SectionFooter, { page: 'life_photos', check: () => {} })])
      },
    })
    const { wrapper, router } = await mount_section(Pages)
    const [first, last] = wrapper.findAll('.section-footer')
    await first.find('[data-test="previous-page"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/resume_info/here')
    const next = last.find('[data-test="next-page"]')
    expect(next.text()).toBe('进入报名申请')
    expect(next.classes()).toContain('n-button--primary-type')
    await next.trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/request_number')
    wrapper.unmount()
  })

  it('a section with a check of its own keeps its list and runs the check as the frame says', async () => {
    const photos = [{ id: 'a', name: 'a.jpg', data: 'data:image/jpeg;base64,' }]
    const Photos = defineComponent({
      setup() {
        const frame = useSection('life_photos', {
          check: ({ resume, section }) => {
            resume.resume_errors.life_photos.count = section.length > 0 ? 0 : 1
          },
        })
        last_frame = frame
        return () => h('div')
      },
    })
    const { wrapper, resume } = await mount_section(Photos, {
      prepare: (doc) => {
        doc.life_photos = [...photos]
      },
    })
    expect(resume.resume_item.resume_doc.life_photos).toEqual(photos)
    expect(resume.resume_errors.life_photos).toEqual({ count: 0, errors_text: '没有上传照片' })
    resume.resume_item.resume_doc.life_photos.pop()
    await flushPromises()
    expect(resume.resume_errors.life_photos).toEqual({ count: 1, errors_text: '没有上传照片' })
    wrapper.unmount()
  })
})

describe('help box', () => {
  it('renders texts, warning pieces, links that open outside and nested lists', async () => {
    const points = [
      { parts: ['先', { blink: '注意' }, '，再看', { link: '这里', href: 'https://example.gov.cn/' }, '。'] },
      { text: '例: ', items: ['一', '二'] },
    ]
    const { wrapper } = await mount_section(defineComponent({ setup: () => () => h(SectionHelp, { points }) }))
    const items = wrapper.findAll('.section-help-list > li')
    expect(items[0].text()).toBe('先注意，再看这里。')
    expect(items[0].find('.blink_text').text()).toBe('注意')
    const link = items[0].find('a.section-help-link')
    expect([link.text(), link.attributes('href'), link.attributes('target'), link.attributes('rel')]).toEqual([
      '这里', 'https://example.gov.cn/', '_blank', 'noopener',
    ])
    expect(items[1].findAll('li').map((li) => li.text())).toEqual(['一', '二'])
    wrapper.unmount()
  })
})
