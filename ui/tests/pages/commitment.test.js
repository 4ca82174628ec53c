import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_app, type_into, flushPromises } = await import('../support/mount_app.js')
const { COMMITMENT_SENTENCE, COMMITMENT_MISMATCH_TEXT, commitment_notice, commitment_text_ok } = await import(
  '@/pages/commitment/rules.js'
)
const { STORE_FILE_NAME } = await import('@/stores/resume.js')
const { option_lists_ready } = await import('@/data/option_lists.js')

const HASH = '0123456789abcdef0123456789abcdef'
const ASCII_SENTENCE = COMMITMENT_SENTENCE.replaceAll('，', ',').replaceAll('、', ',').replaceAll('。', '.')

describe('commitment rules', () => {
  it.each([
    [COMMITMENT_SENTENCE, true],
    [ASCII_SENTENCE, false],
    [COMMITMENT_SENTENCE + ' ', false],
    [' ' + COMMITMENT_SENTENCE, false],
    [COMMITMENT_SENTENCE.slice(0, -1), false],
    ['', false],
    [undefined, false],
  ])('%j -> %s', (text, ok) => {
    expect(commitment_text_ok(text)).toBe(ok)
  })

  it('builds the notification text with numbered errors', () => {
    expect(commitment_notice([[{ message: 'a' }], [{ message: 'b' }]])).toBe('请先按要求填写本人承诺，现有错误:\n1、a \n2、b \n')
  })
})

async function logged_in_at_commitment() {
  const mounted = await mount_app()
  mounted.resume.idcard = '11010519791231004X'
  mounted.resume.resume_hash = HASH
  await mounted.resume.load_resume(HASH)
  mounted.app.is_logged_in = true
  await mounted.router.replace('/commitment')
  await flushPromises()
  return mounted
}

describe('Commitment page', () => {
  beforeEach(() => {
    reset_fake(fake)
  })
  afterEach(() => {
    document.body.innerHTML = ''
  })

  it('counts both empty fields on mount and clears them as they are filled', async () => {
    const { wrapper, resume } = await logged_in_at_commitment()
    expect(resume.resume_errors.personal_commitment.count).toBe(2)
    expect(resume.resume_errors.personal_commitment.errors.map((e) => e[0].message)).toEqual([
      COMMITMENT_MISMATCH_TEXT,
      '承诺人姓名为必填项',
    ])
    expect(resume.resume_errors.personal_commitment.errors[0][0].field).toBe('commitment_text')

    await type_into(wrapper, '[data-test="commitment-text"]', ASCII_SENTENCE)
    expect(resume.resume_errors.personal_commitment.count).toBe(2)
    await type_into(wrapper, '[data-test="commitment-text"]', COMMITMENT_SENTENCE)
    expect(resume.resume_errors.personal_commitment.count).toBe(1)
    await type_into(wrapper, '[data-test="promiser"]', '王小明')
    expect(resume.resume_errors.personal_commitment).toEqual({ count: 0, errors: [] })
    expect(resume.resume_item.resume_doc.personal_commitment).toEqual({
      commitment_text: COMMITMENT_SENTENCE,
      promiser: '王小明',
    })
    wrapper.unmount()
  })

  it('confirming with errors notifies, yet copies the promiser and saves', async () => {
    const { wrapper, router, resume } = await logged_in_at_commitment()
    await type_into(wrapper, '[data-test="promiser"]', '王小明')
    fake.saved.clear()
    await wrapper.find('[data-test="confirm"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/commitment')
    const notice = document.querySelector('.n-notification')
    expect(notice?.textContent).toContain('注意')
    expect(notice?.textContent).toContain('请先按要求填写本人承诺，现有错误:')
    expect(notice?.textContent).toContain(`1、${COMMITMENT_MISMATCH_TEXT}`)
    expect(resume.resume_item.resume_doc.basic_info.name).toBe('王小明')
    const [[, record]] = fake.saved.get(STORE_FILE_NAME)
    expect(record.resume_doc.basic_info.name).toBe('王小明')
    expect(record.resume_doc.personal_commitment.promiser).toBe('王小明')
    wrapper.unmount()
  })

  it('confirming a complete commitment goes on to the basic information', async () => {
    const { wrapper, router, resume } = await logged_in_at_commitment()
    await type_into(wrapper, '[data-test="commitment-text"]', COMMITMENT_SENTENCE)
    await type_into(wrapper, '[data-test="promiser"]', '王小明')
    // Section pages wait for the option lists; their tables load in the background.
    await option_lists_ready
    await wrapper.find('[data-test="confirm"]').trigger('click')
    // The section page loads on first use.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/resume_info/basic_info'), { timeout: 10000 })
    await flushPromises()
    expect(resume.resume_item.resume_doc.basic_info.name).toBe('王小明')
    await vi.waitFor(() => expect(wrapper.find('.section-card[data-section="basic_info"]').exists()).toBe(true), {
      timeout: 10_000,
    })
    expect(wrapper.find('[data-path="name"] input').element.value).toBe('王小明')
    wrapper.unmount()
  })

  it('binds a stored record from another version that has no document yet', async () => {
    fake.stores.set(STORE_FILE_NAME, new Map([[HASH, { resume_hash: HASH, created_time: 1, updated_time: 2 }]]))
    const { wrapper, resume } = await logged_in_at_commitment()
    expect(resume.resume_errors.personal_commitment.count).toBe(2)
    await type_into(wrapper, '[data-test="promiser"]', '李雷')
    await wrapper.find('[data-test="confirm"]').trigger('click')
    await flushPromises()
    const [[, record]] = fake.saved.get(STORE_FILE_NAME)
    expect(record.resume_doc).toEqual({
      personal_commitment: { commitment_text: '', promiser: '李雷' },
      basic_info: { name: '李雷' },
    })
    wrapper.unmount()
  })

  it('the guard holds the header links back until the commitment is complete', async () => {
    const { wrapper, router } = await logged_in_at_commitment()
    await router.push('/resume_check')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/commitment')
    expect(document.body.textContent).toContain('请先按要求填写本人承诺，并确认承诺')
    wrapper.unmount()
  })
})
