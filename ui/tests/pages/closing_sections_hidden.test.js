// The family, statements and avoidance pages as the check page mounts them: out of
// sight, checked when asked through their exposed check_resume.
import { afterEach, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', async () => {
  const { short_lists } = await import('@/data/tables/short_lists.js')
  const flat = (name) => short_lists[name].map((n) => ({ label: n, value: n }))
  const option_lists = Object.fromEntries(
    ['appellation', 'political_outlook', 'religious_belief', 'relative'].map((name) => [name, flat(name)]),
  )
  return { option_lists, option_lists_ready: Promise.resolve(option_lists) }
})

const { defineComponent, h, ref } = await import('vue')
const { mount_section } = await import('../support/mount_section.js')
const FamilyMembers = (await import('@/pages/family_members/index.vue')).default
const OtherStatements = (await import('@/pages/other_statements/index.vue')).default
const AvoidanceSituation = (await import('@/pages/avoidance_situation/index.vue')).default

afterEach(() => {
  document.body.innerHTML = ''
})

it('each page checks its section on its hidden instance and writes its own error key', async () => {
  const pages = [ref(), ref(), ref()]
  const Hidden = defineComponent({
    setup: () => () =>
      h('div', { style: 'display: none' }, [
        h(FamilyMembers, { ref: pages[0] }),
        h(OtherStatements, { ref: pages[1] }),
        h(AvoidanceSituation, { ref: pages[2] }),
      ]),
  })
  const { wrapper, resume } = await mount_section(Hidden)
  const SENTINEL = { count: -1, errors: [] }
  for (const key of ['family_members', 'other_statements', 'avoidance_situation']) resume.resume_errors[key] = SENTINEL
  for (const page of pages) await page.value.check_resume()
  // The record's empty family row lacks six fields; the confirmation is not typed.
  expect(resume.resume_errors.family_members.count).toBe(6)
  expect(resume.resume_errors.other_statements).toEqual({ count: 0, errors: [] })
  expect(resume.resume_errors.avoidance_situation.count).toBe(1)
  wrapper.unmount()
})
