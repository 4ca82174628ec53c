import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_app, type_into, flushPromises } = await import('../support/mount_app.js')
const { answer_matches, draw_operand, enter_application, LICENSE_REQUIRED_TEXT } = await import('@/pages/login/rules.js')
const { make_resume_hash } = await import('@/lib/resume_record.js')
const { STORE_FILE_NAME } = await import('@/stores/resume.js')

const VALID_ID = '11010519791231004X'

describe('the arithmetic question', () => {
  it.each([
    ['7', 3, 4, true],
    ['07', 3, 4, true],
    [' 7 ', 3, 4, true],
    ['8', 3, 4, false],
    ['', 0, 0, true],
    ['', 1, 0, false],
    ['seven', 3, 4, false],
    ['98', 49, 49, true],
  ])('answer %j for %i + %i -> %s', (answer, a, b, ok) => {
    expect(answer_matches(answer, a, b)).toBe(ok)
  })

  it('draws whole numbers from 0 to 49', () => {
    expect(draw_operand(() => 0)).toBe(0)
    expect(draw_operand(() => 0.999999)).toBe(49)
    expect(draw_operand(() => 0.5)).toBe(25)
  })
})

describe('enter_application', () => {
  let deps
  beforeEach(() => {
    deps = {
      message: { error: vi.fn() },
      storage: { setItem: vi.fn() },
      resume: { load_resume: vi.fn(async () => true) },
      app: { is_logged_in: false },
      router: { replace: vi.fn(async () => {}) },
    }
  })

  it('refuses without the agreement before looking at the number', async () => {
    await expect(enter_application({ ...deps, id_text: 'bad', agreed: false })).resolves.toBe(false)
    expect(deps.message.error).toHaveBeenCalledWith(LICENSE_REQUIRED_TEXT)
    expect(deps.storage.setItem).not.toHaveBeenCalled()
  })

  it.each([
    ['', '身份证号为必填项'],
    [VALID_ID.slice(0, 17) + 'x', '身份证号格式不对'],
    [` ${VALID_ID}`, '身份证号格式不对'],
  ])('shows the validator message for %j and stores nothing', async (id_text, message) => {
    await expect(enter_application({ ...deps, id_text, agreed: true })).resolves.toBe(false)
    expect(deps.message.error).toHaveBeenCalledWith(message)
    expect(deps.storage.setItem).not.toHaveBeenCalled()
    expect(deps.resume.load_resume).not.toHaveBeenCalled()
  })

  it('stores the number and hash, loads the record, then logs in and replaces the route', async () => {
    await expect(enter_application({ ...deps, id_text: VALID_ID, agreed: true })).resolves.toBe(true)
    const hash = make_resume_hash(VALID_ID)
    expect(deps.storage.setItem.mock.calls).toEqual([['last_user_idcard', VALID_ID], ['resume_hash', hash]])
    expect(deps.resume.idcard).toBe(VALID_ID)
    expect(deps.resume.resume_hash).toBe(hash)
    expect(deps.resume.load_resume).toHaveBeenCalledWith(hash)
    expect(deps.app.is_logged_in).toBe(true)
    expect(deps.router.replace).toHaveBeenCalledWith('/commitment')
  })

  it('does not complete when the record cannot be loaded', async () => {
    deps.resume.load_resume = vi.fn(async () => false)
    await expect(enter_application({ ...deps, id_text: VALID_ID, agreed: true })).resolves.toBe(false)
    expect(deps.app.is_logged_in).toBe(false)
    expect(deps.router.replace).not.toHaveBeenCalled()
  })
})

describe('Login screen', () => {
  beforeEach(() => {
    reset_fake(fake)
    localStorage.clear()
    // a = 12, b = 30
    const draws = [12 / 50, 30 / 50]
    vi.spyOn(Math, 'random').mockImplementation(() => draws.shift() ?? 0)
  })
  afterEach(() => {
    document.body.innerHTML = ''
  })

  it('shows the two links first, then the pane; the enter link needs the right answer', async () => {
    const { wrapper } = await mount_app()
    expect(wrapper.text()).toContain('开始Tessivar')
    expect(wrapper.text()).toContain('查看考录政策')
    expect(wrapper.find('img[alt="Tessivar客户端"]').exists()).toBe(true)
    await wrapper.find('[data-test="start"]').trigger('click')
    expect(wrapper.text()).toContain('输入本人身份证号：')
    expect(wrapper.find('[data-test="a"]').text()).toBe('12')
    expect(wrapper.find('[data-test="b"]').text()).toBe('30')
    expect(wrapper.find('[data-test="enter"]').exists()).toBe(false)
    await type_into(wrapper, '#login-answer', '41')
    expect(wrapper.find('[data-test="enter"]').exists()).toBe(false)
    await type_into(wrapper, '#login-answer', '42')
    expect(wrapper.find('[data-test="enter"]').exists()).toBe(true)
    wrapper.unmount()
  })

  it('logs in, creates the record in the store file and lands on /commitment', async () => {
    const { wrapper, router, app } = await mount_app()
    await wrapper.find('[data-test="start"]').trigger('click')
    await type_into(wrapper, '#login-id', VALID_ID)
    await type_into(wrapper, '#login-answer', '42')
    await wrapper.find('[data-test="enter"]').trigger('click')
    await flushPromises()
    expect(app.is_logged_in).toBe(true)
    // The pages after the login screen load on first use.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/commitment'), { timeout: 10_000 })
    await vi.waitFor(() => expect(wrapper.text()).toContain('请录入承诺内容'), { timeout: 10_000 })
    expect(localStorage.getItem('last_user_idcard')).toBe(VALID_ID)
    expect(localStorage.getItem('resume_hash')).toBe(make_resume_hash(VALID_ID))
    expect(fake.saved.get(STORE_FILE_NAME).map(([k]) => k)).toEqual([make_resume_hash(VALID_ID)])
    wrapper.unmount()
  })

  it('starts the ID field from local storage and resets the pane after the agreement', async () => {
    localStorage.setItem('last_user_idcard', VALID_ID)
    const { wrapper, app } = await mount_app()
    await wrapper.find('[data-test="start"]').trigger('click')
    expect(wrapper.find('#login-id').element.value).toBe(VALID_ID)
    await wrapper.find('[data-test="license"]').trigger('click')
    expect(app.show_license).toBe(true)
    await vi.waitFor(() => expect(wrapper.text()).toContain('1. 权利声明'), { timeout: 10_000 })
    expect(wrapper.text()).toContain('6 . 法律及争议解决')
    await wrapper.find('[data-test="back"]').trigger('click')
    await flushPromises()
    expect(app.show_license).toBe(false)
    // A new login screen: first state again, with the box ticked.
    expect(wrapper.find('[data-test="start"]').exists()).toBe(true)
    await wrapper.find('[data-test="start"]').trigger('click')
    expect(wrapper.find('.n-checkbox--checked').exists()).toBe(true)
    wrapper.unmount()
  })
})
