// The family table: the appellation rule (one record only for the appellations a
// person has one of), the details a member inside our system leaves out, and the
// first row of a record against a row added with "增加".
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', async () => {
  const { short_lists } = await import('@/data/tables/short_lists.js')
  const flat = (name) => short_lists[name].map((n) => ({ label: n, value: n }))
  const option_lists = {
    appellation: flat('appellation'),
    political_outlook: flat('political_outlook'),
    religious_belief: flat('religious_belief'),
  }
  return { option_lists, option_lists_ready: Promise.resolve(option_lists) }
})

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, feedback, flushPromises, footer_routes, checks_done } = await import('../support/mount_section.js')
const { local_midnight } = await import('@/lib/months.js')
const { short_lists } = await import('@/data/tables/short_lists.js')
const { SINGLE_APPELLATIONS, appellation_failure, new_family_row, outside_detail_rules, single_appellation_text } =
  await import(
  '@/pages/family_members/rules.js'
)
const FamilyMembers = (await import('@/pages/family_members/index.vue')).default

const REPEATABLE = ['哥哥', '弟弟', '姐姐', '妹妹', '儿子', '女儿', '无']
const DETAIL_MESSAGES = ['出生年月是必填项', '政治面貌是必填项', '宗教信仰是必填项', '现在何处何职是必填项']

/** A member outside our system with every detail given. */
const member = (appellation, name = '张三') => ({
  appellation,
  name,
  is_internal_personnel: false,
  birthday: local_midnight(1960, 5),
  political_outlook: '群众',
  religious_belief: '无',
  job: '北京市海淀区某街道居民',
  is_china_citizenship: true,
  is_live_in_china: true,
  foreign_situation: '',
})

const with_rows = (rows) => (doc) => {
  doc.family_members.rows = rows
}
const errors_of = (resume) => resume.resume_errors.family_members
const failures = (resume) => errors_of(resume).errors.map((e) => [e[0].field, e.map((f) => f.message)])
const row_paths = (wrapper, i) =>
  wrapper.findAll(`[data-row="${i}"] [data-path]`).map((el) => el.attributes('data-path').replace(`rows[${i}].`, ''))

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

describe('the appellation rule', () => {
  it('covers the whole list: the six single appellations once, the others as often as wanted', () => {
    expect(new Set([...SINGLE_APPELLATIONS, ...REPEATABLE])).toEqual(new Set(short_lists.appellation))
    expect(SINGLE_APPELLATIONS).toEqual(['父亲', '母亲', '继父', '继母', '丈夫', '妻子'])
  })

  it.each(SINGLE_APPELLATIONS)('two rows %s fail, with the count of every row that has it', (a) => {
    const rows = [member(a), member('哥哥'), member(a)]
    expect(appellation_failure(rows, a)).toBe(`${a}称谓只能有一条记录`)
    expect(appellation_failure([member(a), member('哥哥')], a)).toBeNull()
  })

  it.each(REPEATABLE)('rows %s may repeat', (a) => {
    expect(appellation_failure([member(a), member(a), member(a)], a)).toBeNull()
  })

  it.each([
    ['two 父亲 both fail (count 2)', ['父亲', '父亲'], [0, 1], '父亲'],
    ['父亲, 母亲, 父亲 fail in rows 1 and 3 only', ['父亲', '母亲', '父亲'], [0, 2], '父亲'],
    ['two brothers and two sisters pass', ['哥哥', '姐姐', '哥哥', '姐姐'], [], null],
    ['two sons and two daughters beside one father pass', ['父亲', '儿子', '女儿', '女儿', '儿子'], [], null],
  ])('on the page: %s', async (_what, appellations, failing, a) => {
    const { wrapper, resume } = await mount_section(FamilyMembers, {
      prepare: with_rows(appellations.map((x, i) => member(x, `成员${i}`))),
    })
    expect(failures(resume)).toEqual(failing.map((i) => [`rows[${i}].appellation`, [single_appellation_text(a)]]))
    expect(errors_of(resume).count).toBe(failing.length)
    for (const i of failing) expect(feedback(wrapper, `rows[${i}].appellation`)).toEqual([single_appellation_text(a)])
    wrapper.unmount()
  })

  it('a row without an appellation fails the required rule; the label carries the required mark', async () => {
    const { wrapper, resume } = await mount_section(FamilyMembers, { prepare: with_rows([member(null)]) })
    expect(failures(resume)).toEqual([['rows[0].appellation', ['称谓为必填项']]])
    expect(wrapper.find('[data-path="rows[0].appellation"] .n-form-item-label__asterisk').exists()).toBe(true)
    wrapper.unmount()
  })

  it('changing a second 父亲 to 哥哥 clears the failure of both rows', async () => {
    const { wrapper, resume } = await mount_section(FamilyMembers, {
      prepare: with_rows([member('父亲'), member('父亲', '李四')]),
    })
    expect(errors_of(resume).count).toBe(2)
    resume.resume_item.resume_doc.family_members.rows[1].appellation = '哥哥'
    await flushPromises()
    expect(errors_of(resume)).toEqual({ count: 0, errors: [] })
    expect(feedback(wrapper, 'rows[0].appellation')).toEqual([])
    wrapper.unmount()
  })
})

describe('the first row and added rows', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2026, 5, 15, 10, 0))
  })
  afterEach(() => vi.useRealTimers())

  it('a new record\'s empty row shows both boxes unticked and fails everything it needs', async () => {
    const { wrapper, resume } = await mount_section(FamilyMembers)
    expect(resume.resume_item.resume_doc.family_members.rows).toEqual([{}])
    const boxes = wrapper.findAll('[data-row="0"] .n-checkbox')
    expect(boxes.map((b) => b.attributes('aria-checked'))).toEqual(['false', 'false'])
    expect(failures(resume)).toEqual([
      ['rows[0].appellation', ['称谓为必填项']],
      ['rows[0].name', ['姓名为必填项']],
      ['rows[0].birthday', ['出生年月是必填项']],
      ['rows[0].political_outlook', ['政治面貌是必填项']],
      ['rows[0].religious_belief', ['宗教信仰是必填项']],
      ['rows[0].job', ['现在何处何职是必填项']],
    ])
    wrapper.unmount()
  })

  it('"增加" appends a row born January 1980, outside the system, Chinese and living in China', async () => {
    const { wrapper, resume } = await mount_section(FamilyMembers)
    await wrapper.find('[data-test="add-row"]').trigger('click')
    await checks_done()
    const rows = resume.resume_item.resume_doc.family_members.rows
    expect(rows[1]).toEqual({
      birthday: local_midnight(1980, 1, 1),
      is_internal_personnel: false,
      is_china_citizenship: true,
      is_live_in_china: true,
    })
    expect(new_family_row()).toEqual(rows[1])
    expect(new_family_row()).not.toBe(new_family_row())
    const boxes = wrapper.findAll('[data-row="1"] .n-checkbox')
    expect(boxes.map((b) => b.attributes('aria-checked'))).toEqual(['true', 'true'])
    expect(failures(resume).filter(([path]) => path.startsWith('rows[1]'))).toEqual([
      ['rows[1].appellation', ['称谓为必填项']],
      ['rows[1].name', ['姓名为必填项']],
      ['rows[1].political_outlook', ['政治面貌是必填项']],
      ['rows[1].religious_belief', ['宗教信仰是必填项']],
      ['rows[1].job', ['现在何处何职是必填项']],
    ])
    wrapper.unmount()
  })
})

describe('a member inside our system', () => {
  const switch_ = (wrapper) => wrapper.find('[data-path="rows[0].is_internal_personnel"] .n-switch')

  it('keeps relation and name only; switched back, the four details fail', async () => {
    const { wrapper, resume } = await mount_section(FamilyMembers, {
      prepare: with_rows([{ ...member('父亲'), is_china_citizenship: false, foreign_situation: '曾在日本工作' }]),
    })
    const row = resume.resume_item.resume_doc.family_members.rows[0]
    expect(errors_of(resume).count).toBe(0)
    expect(switch_(wrapper).text()).toContain('否')

    await switch_(wrapper).trigger('click')
    expect(row).toEqual({
      appellation: '父亲',
      name: '张三',
      is_internal_personnel: true,
      birthday: 0,
      political_outlook: '',
      religious_belief: '',
      job: '',
      is_china_citizenship: true,
      is_live_in_china: true,
      foreign_situation: '',
    })
    await checks_done()
    expect(row_paths(wrapper, 0)).toEqual(['appellation', 'name', 'is_internal_personnel'])
    expect(switch_(wrapper).text()).toContain('是')
    expect(errors_of(resume)).toEqual({ count: 0, errors: [] })

    await switch_(wrapper).trigger('click')
    await checks_done()
    expect(row.is_internal_personnel).toBe(false)
    expect(row_paths(wrapper, 0)).toEqual([
      'appellation', 'name', 'is_internal_personnel', 'birthday', 'political_outlook', 'religious_belief', 'job',
      'is_china_citizenship', 'is_live_in_china', 'foreign_situation',
    ])
    expect(wrapper.findAll('[data-row="0"] .n-checkbox').map((b) => b.attributes('aria-checked'))).toEqual([
      'true', 'true',
    ])
    expect(failures(resume).map(([, m]) => m[0])).toEqual(DETAIL_MESSAGES)
    for (const [path, message] of [['birthday', DETAIL_MESSAGES[0]], ['job', DETAIL_MESSAGES[3]]]) {
      expect(feedback(wrapper, `rows[0].${path}`)).toEqual([message])
    }
    wrapper.unmount()
  })

  it('a member inside the system needs only relation and name', async () => {
    const { wrapper, resume } = await mount_section(FamilyMembers, {
      prepare: with_rows([{ appellation: '母亲', is_internal_personnel: true }]),
    })
    expect(failures(resume)).toEqual([['rows[0].name', ['姓名为必填项']]])
    wrapper.unmount()
  })

  it('the four details are checked only by the check: no triggers, no required mark', async () => {
    const section = { rows: [member('父亲'), { is_internal_personnel: true }] }
    const [rule] = outside_detail_rules(section, '政治面貌是必填项')
    expect(rule.trigger).toBeUndefined()
    expect(rule.required).toBeUndefined()
    const at = (i) => ({ field: `rows[${i}].political_outlook` })
    for (const empty of ['', undefined, null, false, 0]) {
      expect(rule.validator(at(0), empty).message, String(empty)).toBe('政治面貌是必填项')
      expect(rule.validator(at(1), empty), String(empty)).toBe(true)
    }
    expect(rule.validator(at(0), '群众')).toBe(true)

    const { wrapper } = await mount_section(FamilyMembers, { prepare: with_rows([member('父亲')]) })
    for (const path of ['birthday', 'political_outlook', 'religious_belief', 'job']) {
      expect(wrapper.find(`[data-path="rows[0].${path}"] .n-form-item-label__asterisk`).exists(), path).toBe(false)
    }
    expect(wrapper.find('[data-path="rows[0].name"] .n-form-item-label__asterisk').exists()).toBe(true)
    wrapper.unmount()
  })
})

describe('the page', () => {
  it('card, help box and footer', async () => {
    const { wrapper, router } = await mount_section(FamilyMembers)
    expect(wrapper.find('.n-card-header').text()).toBe('家庭情况')
    expect(wrapper.find('.blink_text').text()).toBe('家庭成员为我系统内部人员的，不要填写在何处任何职等信息，填写将影响录用')
    expect(wrapper.find('.section-help').text()).toContain('X省X市X县X乡X村（幼儿）')
    expect(await footer_routes(wrapper, router)).toEqual(['/resume_info/outbound_info', '/resume_info/other_statements'])
    wrapper.unmount()
  })
})
