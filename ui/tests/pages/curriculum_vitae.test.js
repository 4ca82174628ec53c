// The curriculum vitae: the time line rules, a new row's dates, the change handlers,
// and the page with its timing. Dates are local midnights, so the cases mean the same
// under both test time zones.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', () => {
  const flat = (...names) => names.map((n) => ({ label: n, value: n }))
  const option_lists = {
    all_countries: flat('中国', '中国香港', '日本'),
    all_cities: [{ label: '河北省', value: '河北省', children: [{ label: '石家庄市', value: '河北省/石家庄市' }] }, ...flat('其他')],
    vitae_status: [
      { label: '基础教育（小学、初中、高中）', value: '基础教育' },
      ...flat('高等教育', '复习备考', '工作', '三支一扶', '大学生参军入伍', '待业'),
    ],
    basic_education_period: flat('小学生', '初中生', '高中生'),
    higher_education_period: flat('大学专科', '大学本科', '研究生（硕士）', '研究生（博士）'),
    universities: [{ label: '山东省', value: '山东省', children: flat('中国石油大学(华东)') }, ...flat('其他')],
    majors: [],
    sino_foreign: flat('中外合作办学', '非中外合作办学'),
    full_time: flat('全日制', '非全日制'),
    associate_to_bachelor: flat('专升本', '非专升本'),
    minority_test: flat('民考汉', '非民考汉'),
  }
  return { option_lists, option_lists_ready: Promise.resolve(option_lists) }
})

const { reset_fake } = await import('../support/fake_shell.js')
const { make_id, ymd } = await import('../support/id_numbers.js')
const { mount_section, feedback, flushPromises, checks_done, hold_timers, release_timers } = await import('../support/mount_section.js')
const { local_midnight } = await import('@/lib/months.js')
const rules = await import('@/pages/curriculum_vitae/rules.js')
const { STATUS_CLEARS, on_major, on_school, on_status, on_stub_location } = await import('@/pages/curriculum_vitae/fields.js')
const CurriculumVitae = (await import('@/pages/curriculum_vitae/index.vue')).default

const { DAY_MS, GAP, GAP_TEXT, NO_PREVIOUS_DATES_TEXT, gap_failure, overlap_failure, final_year_failure, new_vitae_row } = rules
const m = (y, mo, d = 1) => local_midnight(y, mo, d)
const row = (from, to, status = '工作') => ({ from_to: [from, to], status })

describe('constants', () => {
  it('the gap is 100 days in milliseconds', () => {
    expect(GAP).toBe(8_640_000_000)
    expect(GAP_TEXT).toBe('开始年月与上个履历项的结束年月之间不能超过100天')
  })
})

describe('gap rule', () => {
  const end = m(2015, 6, 1)
  it.each([
    ['the first row has no row above', [row(end, end)], 0, null],
    ['exactly 100 days passes', [row(m(2010, 1), end), row(end + GAP, end + GAP)], 1, null],
    ['101 days fails', [row(m(2010, 1), end), row(end + GAP + DAY_MS, end + GAP + DAY_MS)], 1, GAP_TEXT],
    ['a start before the previous end is no gap', [row(m(2010, 1), end), row(m(2012, 1), m(2016, 1))], 1, null],
    ['the row above has no dates', [{ status: '工作' }, row(end, end)], 1, NO_PREVIOUS_DATES_TEXT],
    ['no dates of its own: only the row above counts', [row(m(2010, 1), end), { status: '工作' }], 1, null],
    ['exempt statuses are not exempt here', [row(m(2010, 1), end), row(end + GAP + DAY_MS, m(2030, 1), '三支一扶')], 1, GAP_TEXT],
  ])('%s', (_what, rows, i, message) => {
    expect(gap_failure(rows, i)).toBe(message)
  })

  it('compares with the row above in the list, not the one before in time', () => {
    const early = row(m(2000, 1), m(2001, 1))
    const late = row(m(2010, 1), m(2011, 1))
    expect(gap_failure([early, late], 1)).toBe(GAP_TEXT)
    expect(gap_failure([late, early], 1)).toBeNull()
  })
})

describe('overlap rule', () => {
  const work = row(m(2018, 1), m(2022, 1))
  it.each([
    ['overlapping months fail, naming the row from 1', [work, row(m(2021, 1), m(2023, 1))], 1, rules.overlap_text(0)],
    ['periods that only touch do not overlap', [work, row(m(2022, 1), m(2023, 1))], 1, null],
    ['an exempt row may lie inside a working period', [work, row(m(2019, 1), m(2020, 1), '三支一扶')], 1, null],
    ['and the working period passes beside it', [work, row(m(2019, 1), m(2020, 1), '大学生参军入伍')], 0, null],
    ['rows without dates are skipped', [{ status: '工作' }, work, row(m(2020, 1), m(2021, 1))], 2, rules.overlap_text(1)],
    ['the first overlapping row is named', [work, row(m(2019, 1), m(2019, 6)), row(m(2020, 1), m(2021, 1))], 2, rules.overlap_text(0)],
    ['a row without dates of its own passes', [work, { status: '工作' }], 1, null],
    ['reversed ends are put in order', [work, { from_to: [m(2021, 1), m(2019, 1)], status: '工作' }], 1, rules.overlap_text(0)],
  ])('%s', (_what, rows, i, message) => {
    expect(overlap_failure(rows, i)).toBe(message)
  })

  it('the message reads as the form shows it', () => {
    expect(rules.overlap_text(0)).toBe('起止年月与第1项履历的起止年月间存在日期交叉')
  })
})

describe('final-year rule (the current year is 2026)', () => {
  const now = new Date(2026, 5, 15)
  it.each([
    ['an end in 2027 passes', [row(m(2020, 1), m(2027, 6))], null],
    ['the last day of December 2027 passes', [row(m(2020, 1), m(2027, 12, 31))], null],
    ['an end in 2026 fails', [row(m(2020, 1), m(2026, 12))], '个人履历的最终年份应填报至2027年'],
    ['January 2028 fails', [row(m(2020, 1), m(2028, 1))], '个人履历的最终年份应填报至2027年'],
    ['the latest end counts, wherever its row stands', [row(m(2020, 1), m(2027, 7)), row(m(2010, 1), m(2011, 1))], null],
    ['rows without dates count as 0', [{ status: '工作' }], '个人履历的最终年份应填报至2027年'],
  ])('%s', (_what, rows, message) => {
    expect(final_year_failure(rows, now)).toBe(message)
  })

  it('the year is the local one on New Year\'s Eve', () => {
    expect(final_year_failure([row(m(2020, 1), m(2026, 1))], new Date(2025, 11, 31, 23, 59))).toBeNull()
  })
})

describe('a new row', () => {
  it.each([
    ['born 15 March 2000', make_id('110105', ymd(2000, 3, 15)), m(2005, 3, 15)],
    ['born 29 February 2000: 1 March five years later', make_id('110105', ymd(2000, 2, 29)), m(2005, 3, 1)],
    ['born 31 December 1979', make_id('110105', ymd(1979, 12, 31)), m(1984, 12, 31)],
  ])('the first row of a candidate %s runs from and to the birthday five years later', (_what, idcard, d) => {
    expect(new_vitae_row([], idcard)).toEqual({ country: '中国', from_to: [d, d] })
  })

  it.each([[''], [undefined], ['1101']])('no first dates without an ID number (%j)', (idcard) => {
    expect(new_vitae_row([], idcard)).toEqual({ country: '中国' })
  })

  it('an added row starts and ends at the end of the row above; none when that has no dates', () => {
    expect(new_vitae_row([row(m(2005, 3), m(2012, 6))], '')).toEqual({ country: '中国', from_to: [m(2012, 6), m(2012, 6)] })
    expect(new_vitae_row([row(m(2005, 3), m(2012, 6)), { status: '工作' }], '')).toEqual({ country: '中国' })
  })
})

describe('change handlers', () => {
  const frame = { validate: vi.fn() }
  it('a new status empties exactly the listed fields, then validates', () => {
    const full = {
      from_to: [1, 2],
      country: '中国',
      stub_location: '河北省/石家庄市',
      location: '河北省/石家庄市',
      status: '工作',
      education_period: '大学本科',
      school: '北京大学',
      school_name: '北京大学',
      school_code: 'x',
      major: '工学/计算机类/软件工程',
      major_name: '软件工程',
      sino_foreign: '非中外合作办学',
      full_time: '全日制',
      associate_to_bachelor: '非专升本',
      minority_test: '非民考汉',
      place_of_work: 'A',
      work_title: 'B',
    }
    const changed = { ...full }
    on_status(changed, '工作', { frame })
    expect(STATUS_CLEARS).toEqual([
      'education_period', 'school', 'school_name', 'school_code', 'major', 'major_name', 'place_of_work', 'work_title',
    ])
    expect(changed).toEqual({ ...full, ...Object.fromEntries(STATUS_CLEARS.map((k) => [k, ''])) })
    expect(frame.validate).toHaveBeenCalledTimes(1)
  })

  it.each([
    [on_stub_location, '其他', { location: '' }],
    [on_stub_location, '河北省/石家庄市', { location: '河北省/石家庄市' }],
    [on_stub_location, null, { location: null }],
    [on_school, '其他', { school_name: '' }],
    [on_school, '北京大学', { school_name: '北京大学' }],
    [on_school, '中国石油大学(华东)', { school_name: '中国石油大学(华东)' }],
    [on_major, '工学/计算机类/其他', { major_name: '' }],
    [on_major, '工学/计算机类/软件工程', { major_name: '软件工程' }],
  ])('%o(%j)', (handler, value, expected) => {
    const r = {}
    handler(r, value)
    expect(r).toEqual(expected)
  })
})

describe('the page', () => {
  const ID = make_id('110105', ymd(2000, 3, 15))
  const with_id = (doc) => {
    doc.basic_info.identity_card_number = ID
  }
  const paths = (wrapper, i) =>
    wrapper.findAll(`[data-row="${i}"] [data-path]`).map((el) => el.attributes('data-path').replace(`rows[${i}].`, ''))

  beforeEach(() => {
    reset_fake(fake)
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2026, 5, 15, 10, 0))
  })
  afterEach(() => {
    release_timers()
    document.body.innerHTML = ''
  })

  it('opening it with no rows adds the first row from the ID and checks 50 ms after mounting', async () => {
    const later = hold_timers('Date')
    const { wrapper, resume } = await mount_section(CurriculumVitae, { prepare: with_id })
    expect(resume.resume_item.resume_doc.curriculum_vitae.rows).toEqual([
      { country: '中国', from_to: [m(2005, 3, 15), m(2005, 3, 15)] },
    ])
    expect(resume.resume_errors.curriculum_vitae.count).toBe(0)
    await later(50)
    const entry = resume.resume_errors.curriculum_vitae
    expect(entry.errors.map((e) => e.map((f) => f.message))).toEqual([
      ['个人履历的最终年份应填报至2027年'],
      ['所在地为必填项'],
      ['状态为必填项'],
    ])
    expect(entry.count).toBe(3)
    expect(wrapper.find('#vitae').exists()).toBe(true)
    expect(wrapper.find('.n-card-header').text()).toBe('履历')
    expect(wrapper.find('.blink_text').text()).toBe('两个履历信息间的时间间隔不能超过100天')
    wrapper.unmount()
  })

  it('with an empty ID number the first row has no dates and fails the required rule', async () => {
    const { wrapper, resume } = await mount_section(CurriculumVitae)
    await checks_done()
    expect(resume.resume_item.resume_doc.curriculum_vitae.rows).toEqual([{ country: '中国' }])
    expect(resume.resume_errors.curriculum_vitae.errors[0].map((f) => f.message)).toEqual([
      '起止年月为必填项',
      '个人履历的最终年份应填报至2027年',
    ])
    wrapper.unmount()
  })

  it('shows the fields the status asks for', async () => {
    const { wrapper, resume } = await mount_section(CurriculumVitae, { prepare: with_id })
    const rows = resume.resume_item.resume_doc.curriculum_vitae.rows
    const cases = [
      [undefined, ['from_to', 'country', 'location', 'status']],
      ['复习备考', ['from_to', 'country', 'location', 'status']],
      ['基础教育', ['from_to', 'country', 'location', 'status', 'education_period', 'school_name']],
      ['高等教育', ['from_to', 'country', 'location', 'status', 'education_period', 'school', 'major']],
      ['工作', ['from_to', 'country', 'location', 'status', 'place_of_work', 'work_title']],
    ]
    for (const [status, shown] of cases) {
      rows[0].status = status
      await flushPromises()
      expect(paths(wrapper, 0), status).toEqual(shown)
    }
    rows[0].status = '高等教育'
    rows[0].education_period = '大学本科'
    rows[0].school = '其他'
    rows[0].major = '工学/计算机类/其他'
    await flushPromises()
    expect(paths(wrapper, 0)).toEqual([
      'from_to', 'country', 'location', 'status', 'education_period', 'school', 'school_name', 'major',
      'sino_foreign', 'full_time', 'associate_to_bachelor', 'minority_test',
    ])
    // The typed inputs under the major and the city show when "其他" is chosen.
    expect(wrapper.findAll('[data-path="rows[0].major"] input').length).toBe(2)
    wrapper.unmount()
  })

  it('checks 50 ms after a change, and a check due after the page was left does nothing', async () => {
    const later = hold_timers('Date')
    const { wrapper, resume } = await mount_section(CurriculumVitae, { prepare: with_id })
    await later(50)
    const rows = resume.resume_item.resume_doc.curriculum_vitae.rows
    rows[0].stub_location = '河北省/石家庄市'
    rows[0].location = '河北省/石家庄市'
    rows[0].status = '待业'
    rows[0].from_to = [m(2005, 3), m(2027, 1)]
    await flushPromises()
    expect(resume.resume_errors.curriculum_vitae.count).toBe(3)
    await later(50)
    expect(resume.resume_errors.curriculum_vitae).toEqual({ count: 0, errors: [] })

    rows[0].status = null
    await flushPromises()
    wrapper.unmount()
    await later()
    expect(resume.resume_errors.curriculum_vitae).toEqual({ count: 0, errors: [] })
  })

  it('a hidden instance, as the check page mounts it, adds the first row and checks when asked', async () => {
    const { defineComponent, h, ref } = await import('vue')
    const page = ref()
    const Hidden = defineComponent({
      setup: (_, { expose }) => {
        expose({ page })
        return () => h('div', { style: 'display: none' }, [h(CurriculumVitae, { ref: page })])
      },
    })
    const { wrapper, resume } = await mount_section(Hidden, { prepare: with_id })
    expect(resume.resume_item.resume_doc.curriculum_vitae.rows.length).toBe(1)
    await page.value.check_resume()
    expect(resume.resume_errors.curriculum_vitae.count).toBe(3)
    wrapper.unmount()
  })

  it('moving a row changes which row its gap rule compares with', async () => {
    const { wrapper, resume } = await mount_section(CurriculumVitae, {
      prepare: (doc) => {
        doc.curriculum_vitae.rows = [
          { country: '中国', location: '北京', status: '待业', from_to: [m(2010, 1), m(2011, 1)] },
          { country: '中国', location: '北京', status: '待业', from_to: [m(2020, 1), m(2027, 1)] },
          { country: '中国', location: '北京', status: '待业', from_to: [m(2011, 1), m(2020, 1)] },
        ]
      },
    })
    await checks_done()
    expect(feedback(wrapper, 'rows[1].from_to')).toEqual([GAP_TEXT])
    expect(resume.resume_errors.curriculum_vitae.count).toBe(1)
    await wrapper.find('[data-row="2"] [data-test="move-up"]').trigger('click')
    await checks_done()
    expect(resume.resume_errors.curriculum_vitae).toEqual({ count: 0, errors: [] })
    expect(feedback(wrapper, 'rows[1].from_to')).toEqual([])
    wrapper.unmount()
  })
})
