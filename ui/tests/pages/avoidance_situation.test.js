// The avoidance page: the typed confirmation, the switch that rebuilds the rows from
// the family members inside our system, and the relation choice.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', async () => {
  const { short_lists } = await import('@/data/tables/short_lists.js')
  const option_lists = { relative: short_lists.relative.map((n) => ({ label: n, value: n })) }
  return { option_lists, option_lists_ready: Promise.resolve(option_lists) }
})

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, feedback, flushPromises, footer_routes, checks_done } = await import('../support/mount_section.js')
const { CONFIRM_TEXT, NO_AVOIDANCE, rows_from_family } = await import('@/pages/avoidance_situation/rules.js')
const AvoidanceSituation = (await import('@/pages/avoidance_situation/index.vue')).default

const FAMILY = [
  { appellation: '父亲', name: '王大', is_internal_personnel: true },
  { appellation: '母亲', name: '李二', is_internal_personnel: false },
  { appellation: '哥哥', name: '王三', is_internal_personnel: true },
  {},
]
const with_family = (rows) => (doc) => {
  doc.family_members.rows = rows
}
const errors_of = (resume) => resume.resume_errors.avoidance_situation
const messages = (resume) => errors_of(resume).errors.map((e) => [e[0].field, e.map((f) => f.message)])
const switch_ = (wrapper) => wrapper.find('[data-path="should_avoidance"] .n-switch')

async function toggle(wrapper) {
  await switch_(wrapper).trigger('click')
  await checks_done()
}

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

describe('without avoidance: the confirmation', () => {
  it('a new record checks as count 1 until exactly the sentence is typed', async () => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation)
    const section = resume.resume_item.resume_doc.avoidance_situation
    expect(section).toEqual({ should_avoidance: false, rows: [] })
    expect(messages(resume)).toEqual([['confirm_text', [CONFIRM_TEXT]]])
    expect(CONFIRM_TEXT).toBe('必须准确地录入“不存在回避情况”')
    expect(feedback(wrapper, 'confirm_text')).toEqual([CONFIRM_TEXT])
    expect(wrapper.find('[data-path="confirm_text"] .n-form-item-label__asterisk').exists()).toBe(false)
    expect(wrapper.find('[data-path="confirm_text"] textarea').attributes('placeholder')).toBe(NO_AVOIDANCE)
    expect(wrapper.find('[data-test="add-row"]').exists()).toBe(false)

    const area = wrapper.find('[data-path="confirm_text"] textarea')
    for (const [typed, count] of [[NO_AVOIDANCE, 0], [`${NO_AVOIDANCE} `, 1], [' 不存在回避情况', 1], ['不存在', 1]]) {
      await area.setValue(typed)
      await flushPromises()
      expect(section.confirm_text).toBe(typed)
      expect(errors_of(resume).count, JSON.stringify(typed)).toBe(count)
    }
    wrapper.unmount()
  })

  it.each([[undefined], [null], [0], ['']])('a stored should_avoidance %j becomes false', async (stored) => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation, {
      prepare: (doc) => {
        doc.avoidance_situation.should_avoidance = stored
      },
    })
    expect(resume.resume_item.resume_doc.avoidance_situation.should_avoidance).toBe(false)
    wrapper.unmount()
  })
})

describe('with avoidance: rows from the family members inside our system', () => {
  it('takes the names of the members inside the system, in their order', () => {
    expect(rows_from_family({ rows: FAMILY })).toEqual([{ name: '王大' }, { name: '王三' }])
    expect(rows_from_family({ rows: [null, { is_internal_personnel: 'true', name: 'x' }] })).toEqual([])
    expect(rows_from_family(undefined)).toEqual([])
    expect(rows_from_family({})).toEqual([])
  })

  it('turned on: two rows with the names, each failing its relation; off again empties the confirmation', async () => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation, { prepare: with_family(FAMILY) })
    const section = resume.resume_item.resume_doc.avoidance_situation
    section.confirm_text = NO_AVOIDANCE
    await flushPromises()
    expect(errors_of(resume).count).toBe(0)

    await toggle(wrapper)
    expect(section.should_avoidance).toBe(true)
    expect(section.rows).toEqual([{ name: '王大' }, { name: '王三' }])
    expect(wrapper.find('[data-path="confirm_text"]').exists()).toBe(false)
    expect(wrapper.findAll('.section-row').length).toBe(2)
    expect(messages(resume)).toEqual([
      ['rows[0].relative', ['亲属关系为必填项']],
      ['rows[1].relative', ['亲属关系为必填项']],
    ])
    expect(feedback(wrapper, 'rows[1].relative')).toEqual(['亲属关系为必填项'])

    await toggle(wrapper)
    expect(section.should_avoidance).toBe(false)
    expect(section.confirm_text).toBe('')
    expect(section.rows.length).toBe(2)
    expect(messages(resume)).toEqual([['confirm_text', [CONFIRM_TEXT]]])
    wrapper.unmount()
  })

  it('turned on with no member inside the system: no rows, count 0', async () => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation, {
      prepare: with_family([{ name: '李二', is_internal_personnel: false }]),
    })
    await toggle(wrapper)
    expect(resume.resume_item.resume_doc.avoidance_situation.rows).toEqual([])
    expect(errors_of(resume)).toEqual({ count: 0, errors: [] })
    wrapper.unmount()
  })

  it('reads the family as it is when switched: off and on again rebuilds the rows, losing the relations', async () => {
    const family = FAMILY.map((r) => ({ ...r }))
    const { wrapper, resume } = await mount_section(AvoidanceSituation, { prepare: with_family(family) })
    const section = resume.resume_item.resume_doc.avoidance_situation
    await toggle(wrapper)
    section.rows[0].stub_relative = '父母'
    section.rows[0].relative = '父母'
    section.rows.push({ relative: '夫妻', name: '赵四' })
    await flushPromises()

    // Meanwhile the family changed: the mother now works inside the system too.
    resume.resume_item.resume_doc.family_members.rows[1].is_internal_personnel = true
    await toggle(wrapper)
    await toggle(wrapper)
    expect(section.rows).toEqual([{ name: '王大' }, { name: '李二' }, { name: '王三' }])
    expect(errors_of(resume).count).toBe(3)
    wrapper.unmount()
  })

  it('with the rows hidden they are kept but not validated', async () => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation, {
      prepare: (doc) => {
        doc.avoidance_situation = { should_avoidance: false, confirm_text: NO_AVOIDANCE, rows: [{}, {}] }
      },
    })
    expect(errors_of(resume)).toEqual({ count: 0, errors: [] })
    expect(wrapper.find('.section-row').exists()).toBe(false)
    wrapper.unmount()
  })
})

describe('the relation', () => {
  it('the select fills relative; "其他近姻亲关系" shows it in a text input to be overwritten; cleared gives null', async () => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation, {
      prepare: (doc) => {
        doc.avoidance_situation = { should_avoidance: true, rows: [{ name: '王大' }] }
      },
    })
    const row = resume.resume_item.resume_doc.avoidance_situation.rows[0]
    const select = () => wrapper.findComponent({ name: 'Select' })
    const inputs = () => wrapper.findAll('[data-path="rows[0].relative"] .n-input input')
    expect(messages(resume)).toEqual([['rows[0].relative', ['亲属关系为必填项']]])
    expect(inputs().length).toBe(0)

    select().vm.$emit('update:value', '父母')
    await flushPromises()
    expect(row).toEqual({ name: '王大', stub_relative: '父母', relative: '父母' })
    expect(errors_of(resume).count).toBe(0)
    expect(inputs().length).toBe(0)

    select().vm.$emit('update:value', '其他近姻亲关系')
    await flushPromises()
    expect(row.relative).toBe('其他近姻亲关系')
    expect(inputs().length).toBe(1)
    expect(inputs()[0].element.value).toBe('其他近姻亲关系')
    expect(inputs()[0].attributes('placeholder')).toBe('亲属称谓')
    await inputs()[0].setValue('配偶的父亲')
    await flushPromises()
    expect(row).toEqual({ name: '王大', stub_relative: '其他近姻亲关系', relative: '配偶的父亲' })

    select().vm.$emit('update:value', null)
    await flushPromises()
    expect(row.relative).toBeNull()
    expect(messages(resume)).toEqual([['rows[0].relative', ['亲属关系为必填项']]])
    wrapper.unmount()
  })

  it('the name field turns autocompletion off and is required', async () => {
    const { wrapper, resume } = await mount_section(AvoidanceSituation, {
      prepare: (doc) => {
        doc.avoidance_situation = { should_avoidance: true, rows: [{ relative: '夫妻' }] }
      },
    })
    expect(wrapper.find('[data-path="rows[0].name"] input').attributes('autocomplete')).toBe('off')
    expect(messages(resume)).toEqual([['rows[0].name', ['姓名为必填项']]])
    wrapper.unmount()
  })

  it('card, help box and footer', async () => {
    const { wrapper, router } = await mount_section(AvoidanceSituation)
    expect(wrapper.find('.n-card-header').text()).toBe('回避情况')
    expect(wrapper.find('.blink_text').text()).toBe('如故意瞒报、漏报、错报的，将影响录用。')
    expect(wrapper.find('.section-help').text()).toContain('近姻亲关系，包括配偶的父母、三代以内旁系血亲的配偶。')
    expect(wrapper.find('[data-path="should_avoidance"] .n-form-item-label').text()).toBe('是否存在说明中描述的回避情况')
    expect(await footer_routes(wrapper, router)).toEqual(['/resume_info/other_statements', '/resume_info/life_photos'])
    wrapper.unmount()
  })
})
