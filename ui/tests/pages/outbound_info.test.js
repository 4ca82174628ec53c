// Travel documents and stays outside the mainland: the four document switches, the
// have_this switch of the stays, the purpose and the details it shows, and the page
// that checks both sections.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', () => import('../support/small_option_lists.js'))

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, feedback, flushPromises, set_field, checks_done } = await import('../support/mount_section.js')
const { local_midnight } = await import('@/lib/months.js')
const { SectionPages } = await import('@/components/section/index.js')
const { IMMIGRATION_URL } = await import('@/data/links.js')
const OutboundInfo = (await import('@/pages/outbound_info/index.vue')).default
const { countries_abroad } = await import('@/pages/outbound_info/fields.js')

const JANUARY_2010 = local_midnight(2010, 1, 1)
const SENTINEL = Object.freeze({ count: -1, errors: [] })
const messages = (entry) => entry.errors.map((failures) => failures.map((f) => f.message))
const card = (wrapper, key) => wrapper.find(`.section-card[data-section="${key}"]`)
const row_paths = (wrapper) =>
  wrapper.findAll('[data-row="0"] [data-path]').map((el) => el.attributes('data-path').replace('rows[0].', ''))

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

const with_row = (row) => (doc) => {
  doc.overseas_experience = { have_this: true, rows: [row] }
}
const stay = () => ({ from_to: [JANUARY_2010, JANUARY_2010], country: '日本', place: '东京都 东京' })

describe('travel documents', () => {
  it('four switches with their labels above, "有" / "无"; each stores a boolean; the check is always count 0', async () => {
    const { wrapper, resume } = await mount_section(OutboundInfo)
    const passports = card(wrapper, 'issued_passports')
    expect(passports.find('.n-card-header').text()).toBe('出国（境）证件')
    expect(passports.find('.section-help').text()).toBe('是否拥有下列出国出境证件')
    expect(passports.findAll('.n-form-item-label').map((l) => l.text())).toEqual(['普通护照', '往来港澳通行证', '往来台湾通行证', '其他'])
    expect(passports.findAll('.n-form-item--top-labelled').length).toBe(4)
    const section = resume.resume_item.resume_doc.issued_passports
    await passports.find('[data-path="taiwan_pass"] .n-switch').trigger('click')
    await flushPromises()
    expect(section).toEqual({ regular_passport: false, hongkong_macau_pass: false, taiwan_pass: true, other_passport: false })
    expect(passports.find('[data-path="taiwan_pass"] .n-switch').text()).toContain('有')
    resume.resume_errors.issued_passports = SENTINEL
    await wrapper.vm.check_resume()
    expect(resume.resume_errors.issued_passports).toEqual({ count: 0, errors: [] })
    wrapper.unmount()
  })
})

describe('stays outside the mainland', () => {
  it('on adds a row of January 2010 with country, place and purpose failing; off deletes the rows without a later check', async () => {
    const { wrapper, resume } = await mount_section(OutboundInfo)
    const section = resume.resume_item.resume_doc.overseas_experience
    const overseas = card(wrapper, 'overseas_experience')
    expect(overseas.find('.n-card-header').text()).toBe('出国（境）经历')
    expect(overseas.find('.section-help').exists()).toBe(false)
    await overseas.find('[data-test="have-this"] .n-switch').trigger('click')
    expect(section).toEqual({ rows: [{ from_to: [JANUARY_2010, JANUARY_2010] }], have_this: true })
    await checks_done()
    expect(messages(resume.resume_errors.overseas_experience)).toEqual([['国家地区为必填项'], ['地点为必填项'], ['事由为必填项']])
    const link = card(wrapper, 'overseas_experience').find('.section-help a')
    expect([link.text(), link.attributes('href')]).toEqual(['国家移民管理局App', IMMIGRATION_URL])

    await card(wrapper, 'overseas_experience').find('[data-test="have-this"] .n-switch').trigger('click')
    expect(section).toEqual({ rows: [], have_this: false })
    await flushPromises()
    expect(resume.resume_errors.overseas_experience).toEqual({ count: 0, errors: [] })
    resume.resume_errors.overseas_experience = SENTINEL
    await checks_done()
    expect(resume.resume_errors.overseas_experience).toBe(SENTINEL)
    wrapper.unmount()
  })

  it.each([
    ['"其他" with nothing typed fails the rule for "事由"', [['其他']], { stub_reason: '其他', reason: '' }, [['事由为必填项']],
      ['from_to', 'country', 'place', 'reason', 'person_together']],
    ['"旅游" passes and shows no details', [['旅游']], { stub_reason: '旅游', reason: '旅游' }, [],
      ['from_to', 'country', 'place', 'reason', 'person_together']],
    ['a study shows the school', [['公派留学']], { reason: '公派留学', school: '' }, [],
      ['from_to', 'country', 'place', 'reason', 'person_together', 'school']],
    ['work shows employer and post', [['工作（因公）']], { reason: '工作（因公）', organization: '', title: '' }, [],
      ['from_to', 'country', 'place', 'reason', 'person_together', 'organization', 'title']],
    ['a typed purpose beginning with 工作 shows them too', [['其他'], ['工作交流', 1]], { stub_reason: '其他', reason: '工作交流' }, [],
      ['from_to', 'country', 'place', 'reason', 'person_together', 'organization', 'title']],
  ])('%s', async (_what, steps, row, expected, shown) => {
    const { wrapper, resume } = await mount_section(OutboundInfo, { prepare: with_row(stay()) })
    for (const [value, nth] of steps) await set_field(wrapper, 'rows[0].reason', value, nth)
    expect(resume.resume_item.resume_doc.overseas_experience.rows[0]).toMatchObject(row)
    expect(messages(resume.resume_errors.overseas_experience)).toEqual(expected)
    expect(row_paths(wrapper)).toEqual(shown)
    wrapper.unmount()
  })

  it('a new purpose empties the details and rebuilds the form: from 公派留学 to 旅游 the school goes', async () => {
    const { wrapper, resume } = await mount_section(OutboundInfo, { prepare: with_row(stay()) })
    const row = resume.resume_item.resume_doc.overseas_experience.rows[0]
    await set_field(wrapper, 'rows[0].reason', '公派留学')
    await set_field(wrapper, 'rows[0].school', '东京大学')
    await set_field(wrapper, 'rows[0].place', '')
    expect(feedback(wrapper, 'rows[0].place')).toEqual(['地点为必填项'])
    const form_of_stays = () => card(wrapper, 'overseas_experience').find('form').element
    const form = form_of_stays()
    await set_field(wrapper, 'rows[0].reason', '旅游')
    expect(row).toMatchObject({ reason: '旅游', school: '', organization: '', title: '' })
    expect(row_paths(wrapper)).not.toContain('school')
    expect(form_of_stays()).not.toBe(form)
    wrapper.unmount()
  })

  it('the country list offers 中国香港 but not 中国', async () => {
    const { wrapper } = await mount_section(OutboundInfo, { prepare: with_row(stay()) })
    const values = countries_abroad().map((c) => c.value)
    expect(values.slice(0, 3)).toEqual(['中国香港', '中国澳门', '中国台湾'])
    expect(values).not.toContain('中国')
    const select = wrapper.findAllComponents({ name: 'Select' }).find((s) => s.element.closest('[data-path="rows[0].country"]'))
    expect(select.props('options').map((o) => o.value)).toEqual(values)
    wrapper.unmount()
  })
})

describe('the outbound_info page', () => {
  it('its check_resume writes issued_passports and overseas_experience, and nothing under outbound_info', async () => {
    const { wrapper, resume } = await mount_section(OutboundInfo, { prepare: with_row({ from_to: [JANUARY_2010, JANUARY_2010] }) })
    resume.resume_errors.issued_passports = SENTINEL
    resume.resume_errors.overseas_experience = SENTINEL
    await wrapper.vm.check_resume()
    expect(resume.resume_errors.issued_passports).toEqual({ count: 0, errors: [] })
    expect(resume.resume_errors.overseas_experience.count).toBe(3)
    expect(resume.resume_errors.outbound_info).toEqual({ count: 0, errors: [] })
    expect(wrapper.findComponent(SectionPages).props()).toMatchObject({ page: 'outbound_info', checkOnMount: false })
    expect(wrapper.findAll('.section-card').map((c) => c.attributes('data-section'))).toEqual(['issued_passports', 'overseas_experience'])
    wrapper.unmount()
  })
})
