import { describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { routes, section_page } = await import('@/router/index.js')
const { SECTIONS, neighbour_pages } = await import('@/router/sections.js')

describe('section pages', () => {
  it('load after the option lists are complete', async () => {
    let ready
    const pending = new Promise((resolve) => {
      ready = resolve
    })
    const page = { name: 'StudentWorks' }
    const load = vi.fn(async () => page)
    const component = section_page('student_works', { '../pages/student_works/index.vue': load }, () => pending)
    const loaded = component()
    await Promise.resolve()
    expect(load).not.toHaveBeenCalled()
    ready()
    expect(await loaded).toBe(page)
  })

  it('are the page folders, each the component the table names; a page without one is refused', async () => {
    const children = routes.find((r) => r.path === '/resume_info').children
    expect(children.map((c) => c.path)).toEqual(SECTIONS.map((s) => s.path))
    const cv = await children.find((c) => c.path === 'curriculum_vitae').component()
    expect(cv.default.name).toBe('CurriculumVitae')
    const loaded = await Promise.all(children.map((c) => c.component()))
    expect(loaded.map((m) => m.default.name)).toEqual(SECTIONS.map((s) => s.page))
    expect(() => section_page('no_such_page')).toThrow('no section page no_such_page')
  })

  it.each([
    ['basic_info', null, 'curriculum_vitae'],
    ['curriculum_vitae', 'basic_info', 'student_works'],
    ['student_works', 'curriculum_vitae', 'internship_experience'],
    ['internship_experience', 'student_works', 'good_bad'],
    ['good_bad', 'internship_experience', 'career_qualifications'],
    ['career_qualifications', 'good_bad', 'paper_publications'],
    ['paper_publications', 'career_qualifications', 'good_at'],
    ['good_at', 'paper_publications', 'outbound_info'],
    ['outbound_info', 'good_at', 'family_members'],
    ['family_members', 'outbound_info', 'other_statements'],
    ['other_statements', 'family_members', 'avoidance_situation'],
    ['avoidance_situation', 'other_statements', 'life_photos'],
    ['life_photos', 'avoidance_situation', null],
  ])('%s: previous %s, next %s', (page, previous, next) => {
    expect(neighbour_pages(page)).toEqual({ previous, next })
  })
})
