// The four declarations: switches that store booleans, and a check that always passes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, flushPromises, footer_routes } = await import('../support/mount_section.js')
const OtherStatements = (await import('@/pages/other_statements/index.vue')).default

const KEYS = ['forign_passport', 'another_job', 'dismissed', 'criminal_history']
const switch_ = (wrapper, key) => wrapper.find(`[data-path="${key}"] .n-switch`)

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

describe('other statements', () => {
  it('a new record shows four switches off, labels above, no help box, and checks as count 0', async () => {
    const { wrapper, resume } = await mount_section(OtherStatements)
    expect(resume.resume_item.resume_doc.other_statements).toEqual({
      another_job: false,
      dismissed: false,
      criminal_history: false,
    })
    expect(wrapper.find('.n-card-header').text()).toBe('其他需要说明的情况')
    expect(wrapper.find('.section-help').exists()).toBe(false)
    expect(wrapper.findAll('[data-path]').map((el) => el.attributes('data-path'))).toEqual(KEYS)
    expect(KEYS.map((k) => switch_(wrapper, k).attributes('aria-checked'))).toEqual(['false', 'false', 'false', 'false'])
    expect(wrapper.findAll('.n-form-item--top-labelled').length).toBe(4)
    expect(wrapper.find('[data-path="forign_passport"] .n-form-item-label').text()).toBe(
      '是否持有国境外永久居留身份证、永久居民身份证以及护照',
    )
    expect(resume.resume_errors.other_statements).toEqual({ count: 0, errors: [] })
    wrapper.unmount()
  })

  it('every combination of the four switches stores booleans and checks as count 0', async () => {
    const { wrapper, resume } = await mount_section(OtherStatements)
    const section = resume.resume_item.resume_doc.other_statements
    // Gray code: each step flips one switch, and the walk passes all 16 combinations.
    const gray = (n) => n ^ (n >> 1)
    const seen = new Set()
    for (let n = 1; n < 16; n++) {
      const flip = Math.log2(gray(n) ^ gray(n - 1))
      await switch_(wrapper, KEYS[flip]).trigger('click')
      await flushPromises()
      const state = KEYS.map((k) => section[k])
      expect(state.every((v) => typeof v === 'boolean')).toBe(true)
      seen.add(state.join())
      expect(resume.resume_errors.other_statements).toEqual({ count: 0, errors: [] })
    }
    expect(seen.size).toBe(15)
    expect(switch_(wrapper, 'criminal_history').text()).toContain('是')
    wrapper.unmount()
  })

  it('the footer leads back to the family and on to the avoidance page', async () => {
    const { wrapper, router } = await mount_section(OtherStatements)
    expect(await footer_routes(wrapper, router)).toEqual(['/resume_info/family_members', '/resume_info/avoidance_situation'])
    wrapper.unmount()
  })
})
