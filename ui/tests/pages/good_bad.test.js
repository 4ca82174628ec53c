// Awards and school punishments: the have_this switches, the rows and their checks, and
// the page that checks both.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', () => import('../support/small_option_lists.js'))

const { defineComponent, h, ref } = await import('vue')
const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, feedback, flushPromises, set_field, checks_done, hold_timers } = await import('../support/mount_section.js')
const { local_midnight } = await import('@/lib/months.js')
const { SectionPages } = await import('@/components/section/index.js')
const GoodBad = (await import('@/pages/good_bad/index.vue')).default
const { HonorsAwards, SchoolPunishments } = await import('@/pages/good_bad/sections.js')

const JANUARY_2022 = local_midnight(2022, 1, 1)
const SENTINEL = Object.freeze({ count: -1, errors: [] })
const messages = (entry) => entry.errors.map((failures) => failures.map((f) => f.message))
const card = (wrapper, key) => wrapper.find(`.section-card[data-section="${key}"]`)
const switch_of = (wrapper, key) => card(wrapper, key).find('[data-test="have-this"] .n-switch')

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

const SECTIONS = [
  ['honers_awards', 'honors_awards', '奖励情况', '是否有获得奖励的情况', '填写校级以上奖励',
    [['学校/单位为必填项'], ['奖励级别为必填项'], ['奖励名称为必填项']], '获奖年月'],
  ['school_punishments', 'school_punishments', '处分情况', '是否有获得处分的情况', '填写受学校处分情况',
    [['学校为必填项'], ['处分类型为必填项'], ['处分原因为必填项']], '处分时间'],
]

describe.each(SECTIONS)('%s on the good_bad page', (key, error_key, title, switch_label, help, failing, date_label) => {
  it('starts off and passes; on adds one row of January 2022 with three failing fields; off deletes the rows', async () => {
    const { wrapper, resume } = await mount_section(GoodBad)
    const section = resume.resume_item.resume_doc[key]
    expect(card(wrapper, key).find('.n-card-header').text()).toBe(title)
    expect(card(wrapper, key).find('[data-test="have-this"] .n-form-item-label').text()).toBe(switch_label)
    expect(card(wrapper, key).find('.section-help').exists()).toBe(false)
    expect(card(wrapper, key).find('[data-test="add-row"]').exists()).toBe(false)
    expect(resume.resume_errors[error_key]).toEqual({ count: 0, errors: [] })

    await switch_of(wrapper, key).trigger('click')
    expect(section).toEqual({ rows: [{ date: JANUARY_2022 }], have_this: true })
    await checks_done()
    expect(messages(resume.resume_errors[error_key])).toEqual(failing)
    expect(card(wrapper, key).find('.section-help').text()).toContain(help)

    const later = hold_timers()
    await switch_of(wrapper, key).trigger('click')
    expect(section).toEqual({ rows: [], have_this: false })
    await flushPromises()
    expect(resume.resume_errors[error_key]).toEqual({ count: 0, errors: [] })
    // And once more 50 ms later.
    resume.resume_errors[error_key] = SENTINEL
    await later(50)
    expect(resume.resume_errors[error_key]).toEqual({ count: 0, errors: [] })
    expect(card(wrapper, key).find('[data-row="0"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('a full row passes; a cleared month fails the rule for its label; "其他" asks for the typed name', async () => {
    const detail = key === 'honers_awards' ? { honor_level: '校级奖励', honor_name: '一等奖学金' } : { punishment_type: '警告', reason: '旷课' }
    const row = { date: JANUARY_2022, university: '北京大学', university_name: '北京大学', university_code: '4111010001', ...detail }
    const { wrapper, resume } = await mount_section(GoodBad, {
      prepare: (doc) => {
        doc[key] = { have_this: true, rows: [row] }
      },
    })
    await checks_done()
    expect(resume.resume_errors[error_key]).toEqual({ count: 0, errors: [] })

    await set_field(wrapper, 'rows[0].date', null)
    expect(row.date).toBeNull()
    expect(messages(resume.resume_errors[error_key])).toEqual([[`${date_label}为必填项`]])
    expect(feedback(wrapper, 'rows[0].date')).toEqual([`${date_label}为必填项`])
    await set_field(wrapper, 'rows[0].date', local_midnight(2023, 5, 17))
    expect(row.date).toBe(local_midnight(2023, 5, 1))

    await set_field(wrapper, 'rows[0].university', '其他')
    expect(row).toMatchObject({ university_name: '', university_code: '' })
    const name_rule = key === 'honers_awards' ? '学校/单位为必填项' : '学校名称为必填项'
    expect(messages(resume.resume_errors[error_key])).toEqual([[name_rule]])
    await set_field(wrapper, 'rows[0].university_name', '某某研究所')
    expect(resume.resume_errors[error_key]).toEqual({ count: 0, errors: [] })
    wrapper.unmount()
  })

  it('the section component works on its own, as the check page mounts it out of sight', async () => {
    const component = key === 'honers_awards' ? HonorsAwards : SchoolPunishments
    const inner = ref()
    const Hidden = defineComponent({ setup: () => () => h('div', { style: 'display: none' }, [h(component, { ref: inner })]) })
    const { wrapper, resume } = await mount_section(Hidden, {
      prepare: (doc) => {
        doc[key] = { have_this: true, rows: [{ date: JANUARY_2022 }] }
      },
    })
    resume.resume_errors[error_key] = SENTINEL
    await inner.value.check_resume()
    expect(messages(resume.resume_errors[error_key])).toEqual(failing)
    wrapper.unmount()
  })
})

describe('the good_bad page', () => {
  it('its check_resume writes honors_awards and school_punishments, and nothing under good_bad or honers_awards', async () => {
    const { wrapper, resume } = await mount_section(GoodBad, {
      prepare: (doc) => {
        doc.honers_awards = { have_this: true, rows: [{ date: JANUARY_2022 }, { date: JANUARY_2022 }] }
        doc.school_punishments = { have_this: true, rows: [{ date: JANUARY_2022, reason: '旷课' }] }
      },
    })
    resume.resume_errors.honors_awards = SENTINEL
    resume.resume_errors.school_punishments = SENTINEL
    await wrapper.vm.check_resume()
    expect(resume.resume_errors.honors_awards.count).toBe(6)
    expect(resume.resume_errors.school_punishments.count).toBe(2)
    expect(resume.resume_errors.good_bad).toEqual({ count: 0, errors: [] })
    expect(resume.resume_errors).not.toHaveProperty('honers_awards')
    // Its footer, after both cards, checks both; it also checks both once more when mounted.
    expect(wrapper.findAll('.section-footer.indent').length).toBe(1)
    expect(wrapper.findComponent(SectionPages).props()).toMatchObject({ page: 'good_bad', checkOnMount: true })
    expect(wrapper.findAll('.section-card').map((c) => c.attributes('data-section'))).toEqual(['honers_awards', 'school_punishments'])
    wrapper.unmount()
  })

  it('deleting the last row leaves the section on with no rows, which passes', async () => {
    const { wrapper, resume } = await mount_section(GoodBad, {
      prepare: (doc) => {
        doc.honers_awards = { have_this: true, rows: [{ date: JANUARY_2022 }] }
      },
    })
    await card(wrapper, 'honers_awards').find('[data-row="0"] [data-test="remove"]').trigger('click')
    await checks_done()
    expect(resume.resume_item.resume_doc.honers_awards).toEqual({ have_this: true, rows: [] })
    expect(resume.resume_errors.honors_awards).toEqual({ count: 0, errors: [] })
    expect(card(wrapper, 'honers_awards').find('[data-test="add-row"]').exists()).toBe(true)
    wrapper.unmount()
  })
})
