import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
const reload = vi.hoisted(() => ({ reload_at_root: vi.fn() }))
vi.mock('@/lib/reload.js', async (original) => ({ ...(await original()), reload_at_root: reload.reload_at_root }))

const { reset_fake } = await import('../support/fake_shell.js')
const { NBadge } = await import('naive-ui')
const { mount_app, flushPromises } = await import('../support/mount_app.js')
const { current_step } = await import('@/lib/steps.js')
const { SECTIONS, badge_value } = await import('@/router/sections.js')
const { new_resume_errors } = await import('@/lib/resume_record.js')
const { reload_at_root } = await vi.importActual('@/lib/reload.js')

describe('step bar', () => {
  it.each([
    ['/commitment', 1],
    ['/resume_info/good_at', 2],
    ['/request_number', 3],
    ['/resume_check', 4],
    ['/resume_submit', 5],
    ['/recruiter', 0],
    ['/', 0],
  ])('%s -> step %i', (path, step) => {
    expect(current_step(path)).toBe(step)
  })
})

describe('badge values', () => {
  it('sum the named counts; good_bad and outbound_info show nowhere', () => {
    const errors = new_resume_errors()
    errors.basic_info.count = 2
    errors.professional_ranking.count = 1
    errors.honors_awards.count = 1
    errors.school_punishments.count = 4
    errors.good_bad.count = 7
    errors.outbound_info.count = 7
    errors.life_photos.count = 1
    expect(Object.fromEntries(SECTIONS.map((s) => [s.path, badge_value(s, errors)]))).toEqual({
      basic_info: 3,
      curriculum_vitae: 0,
      student_works: 0,
      internship_experience: 0,
      good_bad: 5,
      career_qualifications: 0,
      paper_publications: 0,
      good_at: 0,
      outbound_info: 0,
      family_members: 0,
      other_statements: 0,
      avoidance_situation: 0,
      life_photos: 1,
    })
  })
})

describe('logged-in layout', () => {
  let mounted
  beforeEach(async () => {
    reset_fake(fake)
    mounted = await mount_app()
    mounted.resume.resume_hash = 'ffffffffffffffffffffffffffffffff'
    await mounted.resume.load_resume(mounted.resume.resume_hash)
    mounted.app.is_logged_in = true
    await mounted.router.replace('/commitment')
    await flushPromises()
  })
  afterEach(() => {
    mounted.wrapper.unmount()
    document.body.innerHTML = ''
  })

  it('hands the widget services to the app store and shows header, steps and footer', async () => {
    const { wrapper, app } = mounted
    expect(typeof app.dialog.error).toBe('function')
    expect(typeof app.message.info).toBe('function')
    expect(typeof app.notifier.error).toBe('function')
    expect(wrapper.find('#main-content').exists()).toBe(true)
    const links = wrapper.findAll('.step-link')
    expect(links.map((l) => l.text())).toEqual(['本人承诺', '填写简历', '报名申请', '检查核对', '提交简历'])
    expect(links.map((l) => l.classes('current'))).toEqual([true, false, false, false, false])
    expect(wrapper.findAll('.app-header button').map((b) => b.text())).toEqual(['备份', '恢复', '退出'])
    expect(wrapper.text()).toContain('做出如实填报的承诺')
    expect(wrapper.find('.n-step--process-status .n-step-content-header__title').text()).toBe('本人承诺')
  })

  it('"退出" reloads at the root without saving', async () => {
    const { wrapper } = mounted
    const saves = fake.saved.get('resumes.store')
    const quit = wrapper.findAll('.app-header button').find((b) => b.text() === '退出')
    await quit.trigger('click')
    expect(reload.reload_at_root).toHaveBeenCalledOnce()
    expect(fake.saved.get('resumes.store')).toBe(saves)
  })

  it('shows the section menu with capped badges for non-zero counts only', async () => {
    const { wrapper, router, resume } = mounted
    resume.resume_errors.personal_commitment.count = 0
    await router.push('/resume_info')
    // The first section page shows (it loads on first use).
    await vi.waitFor(() => expect(wrapper.find('.section-card[data-section="basic_info"]').exists()).toBe(true), {
      timeout: 10_000,
    })
    resume.resume_errors.curriculum_vitae.count = 100
    resume.resume_errors.good_at.count = 3
    await flushPromises()
    const items = wrapper.findAll('.section-item')
    expect(items.map((i) => i.find('.section-link').text())).toEqual(SECTIONS.map((s) => s.title))
    const item = (title) => items.find((i) => i.find('.section-link').text() === title)
    const badge = (title) => item(title).findComponent(NBadge)
    expect(item('学生工作').find('.n-badge-sup').exists()).toBe(false)
    expect(item('个人履历').find('.n-badge-sup').exists()).toBe(true)
    expect(badge('个人履历').props()).toMatchObject({ value: 100, max: 99, type: 'error' })
    expect(item('个人履历').find('.n-badge-sup').text()).toContain('+')
    expect(badge('爱好特长').props()).toMatchObject({ value: 3, show: true })
    expect(badge('家庭情况').props()).toMatchObject({ value: 0, show: false })
    expect(wrapper.find('.section-link.current').text()).toBe('基本信息')
  })

  it('asks before the window closes and ends the process only when confirmed', async () => {
    const { install_close_confirmation } = await import('@/lib/close_request.js')
    const unlisten = await install_close_confirmation()
    fake.dialogs.answer('confirm', false)
    await expect(fake.closeRequested()).resolves.toBe(false)
    expect(fake.exitCode).toBeUndefined()
    expect(fake.dialogs.shown.at(-1)).toEqual({
      kind: 'confirm',
      message: '确定要退出程序？',
      options: { title: 'Quorvane客户端 2024', kind: 'warning', okLabel: '确定', cancelLabel: '取消' },
    })
    const saves = fake.saved.get('resumes.store')
    fake.dialogs.answer('confirm', true)
    await expect(fake.closeRequested()).resolves.toBe(false)
    expect(fake.exitCode).toBe(0)
    // Nothing is saved on the way out.
    expect(fake.saved.get('resumes.store')).toBe(saves)
    unlisten()
  })
})

describe('reload_at_root', () => {
  it('drops the route and reloads', () => {
    const win = {
      location: { href: 'app://localhost/index.html#/resume_info/good_at', reload: vi.fn() },
      history: { replaceState: vi.fn() },
    }
    reload_at_root(win)
    expect(win.history.replaceState).toHaveBeenCalledWith(null, '', 'app://localhost/index.html')
    expect(win.location.reload).toHaveBeenCalledOnce()
  })
})
