import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { decide_navigation, install_guards, COMMITMENT_MISSING_TEXT, RESUME_ERRORS_TEXT } = await import('@/router/guards.js')
const { create_app_router, routes } = await import('@/router/index.js')
const { useAppStore } = await import('@/stores/app.js')
const { useResumeStore } = await import('@/stores/resume.js')

const OK = { allow: true, refusal: '', save: false }
const SAVE = { allow: true, refusal: '', save: true }
const NO_COMMITMENT = { allow: false, refusal: COMMITMENT_MISSING_TEXT, save: false }
const HAS_ERRORS = { allow: false, refusal: RESUME_ERRORS_TEXT, save: false }

describe('decide_navigation', () => {
  it.each([
    // to, from, commitment errors, total errors, decision
    ['/commitment', '/', 0, 0, OK],
    ['/commitment', '/', 2, 2, OK],
    ['/recruiter', '/commitment', 1, 1, SAVE],
    ['/resume_info', '/commitment', 1, 1, NO_COMMITMENT],
    ['/resume_info/basic_info', '/commitment', 1, 1, NO_COMMITMENT],
    ['/request_number', '/resume_check', 1, 1, NO_COMMITMENT],
    ['/resume_check', '/request_number', 2, 2, NO_COMMITMENT],
    ['/resume_submit', '/resume_check', 1, 5, NO_COMMITMENT],
    ['/resume_submit', '/resume_check', 0, 5, HAS_ERRORS],
    ['/resume_submit', '/resume_info/good_at', 0, 1, HAS_ERRORS],
    ['/resume_submit', '/resume_check', 0, 0, OK],
    ['/resume_submit', '/resume_info/life_photos', 0, 0, SAVE],
    ['/resume_info', '/commitment', 0, 3, SAVE],
    ['/resume_info/curriculum_vitae', '/resume_info/basic_info', 0, 3, SAVE],
    ['/resume_check', '/request_number', 0, 3, OK],
    ['/commitment', '/resume_check', 0, 0, OK],
    ['/commitment', '/commitment', 0, 0, SAVE],
  ])('%s from %s (commitment %i, total %i)', (to, from, commitment_errors, total_errors, decision) => {
    expect(decide_navigation(to, from, { commitment_errors, total_errors })).toEqual(decision)
  })
})

describe('routes', () => {
  it('has the thirteen section children in order, loaded on first use', () => {
    const info = routes.find((r) => r.path === '/resume_info')
    expect(info.redirect).toBe('/resume_info/basic_info')
    expect(info.children.map((c) => c.path)).toEqual([
      'basic_info', 'curriculum_vitae', 'student_works', 'internship_experience', 'good_bad',
      'career_qualifications', 'paper_publications', 'good_at', 'outbound_info', 'family_members',
      'other_statements', 'avoidance_situation', 'life_photos',
    ])
    expect(info.children.every((c) => typeof c.component === 'function' && c.name === undefined)).toBe(true)
    expect(routes.map((r) => [r.path, r.name])).toEqual([
      ['/', 'index'], ['/commitment', 'commitment'], ['/resume_info', 'resume_info'],
      ['/request_number', 'request_number'], ['/resume_check', 'resume_check'],
      ['/resume_submit', 'resume_submit'], ['/recruiter', 'recruiter'],
    ])
  })
})

describe('installed guards', () => {
  let router
  let app
  let resume
  let dialog
  let save

  beforeEach(async () => {
    reset_fake(fake)
    setActivePinia(createPinia())
    app = useAppStore()
    resume = useResumeStore()
    dialog = { error: vi.fn() }
    app.dialog = dialog
    save = vi.spyOn(resume, 'save_resume').mockResolvedValue('h')
    router = create_app_router(createMemoryHistory())
    install_guards(router, { app, resume })
    await router.push('/commitment')
    save.mockClear()
  })
  afterEach(() => {
    vi.useRealTimers()
    document.body.innerHTML = ''
  })

  it('refuses the sections while the commitment fails, with the error dialog', async () => {
    resume.resume_errors.personal_commitment.count = 1
    await router.push('/resume_info/good_at')
    expect(router.currentRoute.value.path).toBe('/commitment')
    expect(dialog.error).toHaveBeenCalledWith({ title: '错误', content: COMMITMENT_MISSING_TEXT, positiveText: '知道了' })
    expect(save).not.toHaveBeenCalled()
  })

  it('refuses the submit page while the resume has errors', async () => {
    resume.resume_errors.good_at.count = 1
    await router.push('/resume_check')
    await router.push('/resume_submit')
    expect(router.currentRoute.value.path).toBe('/resume_check')
    expect(dialog.error).toHaveBeenCalledWith({ title: '错误', content: RESUME_ERRORS_TEXT, positiveText: '知道了' })
  })

  it('saves when leaving the commitment and between sections, not elsewhere', async () => {
    await router.push('/resume_info')
    expect(router.currentRoute.value.path).toBe('/resume_info/basic_info')
    expect(save).toHaveBeenCalledTimes(1)
    await router.push('/resume_info/family_members')
    expect(save).toHaveBeenCalledTimes(2)
    await router.push('/request_number')
    expect(save).toHaveBeenCalledTimes(3)
    await router.push('/resume_check')
    expect(save).toHaveBeenCalledTimes(3)
  })

  it('scrolls the content to the top and turns browser completion off a second later', async () => {
    vi.useFakeTimers()
    document.body.innerHTML = '<div id="main-content"><input id="a"><input id="b"></div>'
    const content = document.getElementById('main-content')
    content.scrollTop = 300
    await router.push('/resume_check')
    expect(content.scrollTop).toBe(0)
    expect(document.getElementById('a').getAttribute('autocomplete')).toBeNull()
    vi.advanceTimersByTime(1000)
    expect([...document.querySelectorAll('input')].map((i) => i.getAttribute('autocomplete'))).toEqual([
      'new-password',
      'new-password',
    ])
  })

  it('does not scroll after a refused navigation, but still turns completion off', async () => {
    vi.useFakeTimers()
    document.body.innerHTML = '<div id="main-content"><input id="a"></div>'
    const content = document.getElementById('main-content')
    content.scrollTop = 300
    resume.resume_errors.personal_commitment.count = 1
    await router.push('/resume_check')
    expect(content.scrollTop).toBe(300)
    vi.advanceTimersByTime(1000)
    expect(document.getElementById('a').getAttribute('autocomplete')).toBe('new-password')
  })
})
