import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { reset_fake } = await import('../support/fake_shell.js')
const { useResumeStore, STORE_FILE_NAME } = await import('@/stores/resume.js')
const { useAppStore } = await import('@/stores/app.js')
const { RECORD_MEMBERS, make_resume_hash, new_resume_doc } = await import('@/lib/resume_record.js')
const { HASH_SALT } = await import('@/settings.js')
const { enter_application } = await import('@/pages/login/rules.js')
const MD5 = (await import('crypto-js/md5')).default

const HASH = 'c4ca4238a0b923820dcc509a6f75849b'
// A new document as it is stored: every section, in this order and spelling.
const NEW_DOC = {
  basic_info: { job_locals: [null, null, null, null, null], job_provinces: [null, null, null, null, null], birthday: 946656000000, photo: '' },
  curriculum_vitae: { rows: [] },
  student_works: { rows: [] },
  internship_experience: { rows: [] },
  professional_ranking: {},
  honers_awards: { rows: [] },
  school_punishments: { rows: [] },
  career_qualifications: { rows: [] },
  paper_publications: { rows: [] },
  good_at: {},
  overseas_experience: { rows: [] },
  issued_passports: { regular_passport: false, hongkong_macau_pass: false, taiwan_pass: false, other_passport: false },
  family_members: { rows: [{}] },
  other_statements: { another_job: false, dismissed: false, criminal_history: false },
  avoidance_situation: { should_avoidance: false, rows: [] },
  personal_commitment: { commitment_text: '', promiser: '' },
  life_photos: [],
}
const stored = () => fake.saved.get(STORE_FILE_NAME) ?? []

let resume
let app
beforeEach(() => {
  reset_fake(fake)
  setActivePinia(createPinia())
  app = useAppStore()
  resume = useResumeStore()
})
afterEach(() => {
  vi.useRealTimers()
})

function login(hash = HASH) {
  resume.resume_hash = hash
  return resume.load_resume(hash)
}

describe('resume hash', () => {
  it('is MD5 of the ID number as typed followed by the salt text', () => {
    expect(make_resume_hash('11010519791231004X')).toBe(MD5('11010519791231004X' + HASH_SALT).toString())
    expect(make_resume_hash('11010519791231004X')).toMatch(/^[0-9a-f]{32}$/)
    expect(make_resume_hash('11010519791231004x')).not.toBe(make_resume_hash('11010519791231004X'))
    // RFC 1321 test vector: MD5("abc").
    expect(make_resume_hash('a', 'bc')).toBe('900150983cd24fb0d6963f7d28e17f72')
  })
})

describe('load_resume', () => {
  it('creates a new record and writes the store file at once', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(1_700_000_000_000)
    await expect(login()).resolves.toBe(true)

    const [[key, record]] = stored()
    expect(key).toBe(HASH)
    expect(Object.keys(record)).toEqual([
      'resume_hash', 'deliver_id', 'registration_id', 'created_time', 'updated_time',
      'public_key_name', 'deliver_status', 'deliver_time', 'resume_doc',
    ])
    expect(record).toMatchObject({
      resume_hash: HASH,
      deliver_id: '',
      registration_id: '',
      created_time: 1_700_000_000_000,
      updated_time: 1_700_000_000_000,
      public_key_name: '',
      deliver_status: false,
      deliver_time: 0,
    })
    expect(record.resume_doc).toEqual(new_resume_doc())
    expect(record.resume_doc).toEqual(NEW_DOC)
    expect(Object.keys(record.resume_doc)).toEqual(Object.keys(NEW_DOC))
    expect(Object.keys(record.resume_doc.basic_info)).toEqual(Object.keys(NEW_DOC.basic_info))
    expect(record.resume_doc.basic_info.job_provinces).toEqual([null, null, null, null, null])
    expect(resume.resume_item.resume_hash).toBe(HASH)
    expect(app.app_busy).toBe(false)
  })

  it('finds the stored record on the next login, unchanged', async () => {
    await login()
    const first = stored()[0][1]
    setActivePinia(createPinia())
    resume = useResumeStore()
    await login()
    expect(JSON.parse(JSON.stringify(resume.resume_item))).toEqual(first)
  })

  it('keeps the members of a stored record, an id included, and drops none', async () => {
    const old = {
      id: 17,
      resume_hash: HASH,
      registration_id: 'R-1',
      created_time: 5,
      updated_time: 6,
      hardware_info: { id: 'g', mac_addresses: [], ip_addresses: [] },
      resume_doc: { personal_commitment: { commitment_text: 'x', promiser: '李' } },
    }
    fake.stores.set(STORE_FILE_NAME, new Map([[HASH, old]]))
    await login()
    const item = JSON.parse(JSON.stringify(resume.resume_item))
    expect(item).toEqual(old)
    // Record order, id last; members the stored record lacks stay absent.
    expect(Object.keys(item)).toEqual(['resume_hash', 'registration_id', 'created_time', 'updated_time', 'hardware_info', 'resume_doc', 'id'])
    expect(stored()).toEqual([]) // nothing written for a found record
  })

  it('keeps two candidates apart', async () => {
    await login('11111111111111111111111111111111')
    resume.resume_item.resume_doc.personal_commitment.promiser = '甲'
    await resume.save_resume()
    setActivePinia(createPinia())
    resume = useResumeStore()
    await login('22222222222222222222222222222222')
    expect(resume.resume_item.resume_doc.personal_commitment.promiser).toBe('')
    expect(stored().map(([k]) => k)).toEqual(['11111111111111111111111111111111', '22222222222222222222222222222222'])
  })

  it.each([[null], ['text'], [[1, 2]]])('refuses a stored value that is not a record (%j)', async (value) => {
    fake.stores.set(STORE_FILE_NAME, new Map([[HASH, value]]))
    const before = JSON.parse(JSON.stringify(resume.resume_item))
    await expect(login()).resolves.toBe(false)
    expect(fake.dialogs.shown.map((d) => d.message)).toEqual(['简历加载失败：存储的简历不是有效的记录'])
    // The live record stays the empty one, and the stored value is neither replaced nor written.
    expect(JSON.parse(JSON.stringify(resume.resume_item))).toEqual(before)
    expect(resume.resume_item.resume_hash).toBe('')
    expect([...fake.stores.get(STORE_FILE_NAME)]).toEqual([[HASH, value]])
    expect(stored()).toEqual([])
    expect(app.app_busy).toBe(false)
  })

  it.each([
    ['the store file cannot be written', 'save', '简历保存失败：disk full'],
    ['the record cannot be set', 'set', '简历保存失败：disk full'],
  ])('does not let a new candidate in when %s', async (_what, operation, text) => {
    vi.spyOn(fake.Store.prototype, operation).mockRejectedValueOnce('disk full')
    await expect(login()).resolves.toBe(false)
    expect(fake.dialogs.shown.map((d) => d.message)).toEqual([text])
    expect(stored()).toEqual([])
    expect(app.app_busy).toBe(false)
  })

  it('a failed first save leaves nobody logged in and the login screen where it is', async () => {
    vi.spyOn(fake.Store.prototype, 'save').mockRejectedValueOnce('disk full')
    const router = { replace: vi.fn() }
    const entered = await enter_application({
      id_text: '11010519791231004X',
      agreed: true,
      message: { error: vi.fn() },
      storage: { setItem: vi.fn() },
      resume,
      app,
      router,
    })
    expect(entered).toBe(false)
    expect(app.is_logged_in).toBe(false)
    expect(router.replace).not.toHaveBeenCalled()
  })

  it('stops for an empty hash without touching the store', async () => {
    await expect(resume.load_resume('')).resolves.toBe(false)
    expect(fake.stores.size).toBe(0)
    expect(app.app_busy).toBe(false)
  })

  it('reports a store failure, clears the busy flag and does not complete', async () => {
    const load = vi.spyOn(fake.Store, 'load').mockRejectedValueOnce('store plugin gone')
    await expect(login()).resolves.toBe(false)
    expect(load).toHaveBeenCalledWith(STORE_FILE_NAME)
    expect(app.app_busy).toBe(false)
    expect(fake.dialogs.shown.map((d) => d.message)).toEqual(['简历加载失败：store plugin gone'])
    // The next attempt opens the store again.
    await expect(login()).resolves.toBe(true)
  })
})

describe('save_resume', () => {
  it('stores a deep copy under the hash, stamps updated_time and answers the hash', async () => {
    await login()
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(1_800_000_000_000)
    resume.resume_item.resume_doc.basic_info.job_locals[1] = '北京'
    resume.resume_item.resume_doc.basic_info.extra = undefined
    await expect(resume.save_resume()).resolves.toBe(HASH)
    const record = stored()[0][1]
    expect(record.updated_time).toBe(1_800_000_000_000)
    expect(record.created_time).not.toBe(1_800_000_000_000)
    expect(record.resume_doc.basic_info.job_locals).toEqual([null, '北京', null, null, null])
    expect('extra' in record.resume_doc.basic_info).toBe(false)
    // Later edits do not reach the stored copy.
    resume.resume_item.resume_doc.basic_info.job_locals[1] = '上海'
    expect(stored()[0][1].resume_doc.basic_info.job_locals[1]).toBe('北京')
  })

  it('announces itself only once the message service is there', async () => {
    await login()
    const message = { info: vi.fn(), error: vi.fn() }
    app.message = message
    await resume.save_resume()
    expect(message.info).toHaveBeenCalledWith('开始保存简历信息', { duration: 3000 })
  })

  it('shows the wait cursor while it runs and the default one after', async () => {
    await login()
    let during
    vi.spyOn(fake.Store.prototype, 'save').mockImplementationOnce(async () => {
      during = [document.body.style.cursor, app.app_busy]
    })
    await resume.save_resume()
    expect(during).toEqual(['wait', true])
    expect(document.body.style.cursor).toBe('default')
    expect(app.app_busy).toBe(false)
  })

  it('answers no hash when the store file cannot be written', async () => {
    await login()
    const message = { info: vi.fn(), error: vi.fn() }
    app.message = message
    vi.spyOn(fake.Store.prototype, 'save').mockRejectedValueOnce('disk full')
    await expect(resume.save_resume()).resolves.toBe('')
    expect(message.error).toHaveBeenCalledWith('简历保存失败：disk full', { duration: 5000 })
    expect(app.app_busy).toBe(false)
    expect(document.body.style.cursor).toBe('default')
  })

  it('stores and exports members in record order, also one assigned later', async () => {
    await login()
    resume.resume_item.hardware_info = { id: 'm', mac_addresses: [], ip_addresses: [] }
    await resume.save_resume()
    const in_order = RECORD_MEMBERS.filter((k) => k !== 'id')
    expect(Object.keys(new Map(stored()).get(HASH))).toEqual(in_order)
    await resume.save_resume_json_file('/tmp/ordered.json')
    expect(Object.keys(JSON.parse(fake.files.get('/tmp/ordered.json')))).toEqual(in_order)
  })

  it('writes nothing before a candidate has logged in', async () => {
    await expect(resume.save_resume()).resolves.toBe('')
    expect(fake.stores.get(STORE_FILE_NAME)?.size ?? 0).toBe(0)
  })
})

describe('files and commands', () => {
  it('save_resume_json_file writes the compact record without restamping it', async () => {
    await login()
    const before = resume.resume_item.updated_time
    await resume.save_resume_json_file('/tmp/out.json')
    const text = fake.files.get('/tmp/out.json')
    expect(text).toBe(JSON.stringify(JSON.parse(text)))
    expect(JSON.parse(text).updated_time).toBe(before)
    expect(Object.keys(JSON.parse(text))).toEqual(RECORD_MEMBERS.filter((k) => k in resume.resume_item))
  })

  it('generate_pdf writes {Documents}/{idcard}.pdf from the document and parses the answer', async () => {
    await login()
    resume.idcard = '11010519791231004X'
    const calls = []
    fake.commands.set('generate_resume_pdf', async (args) => {
      calls.push(args)
      return JSON.stringify({ result: 'ok', filename: args.filename })
    })
    await expect(resume.generate_pdf()).resolves.toEqual({
      result: 'ok',
      filename: '/home/kim/Documents/11010519791231004X.pdf',
    })
    expect(calls).toHaveLength(1)
    expect(JSON.parse(calls[0].content)).toEqual(JSON.parse(JSON.stringify(resume.resume_item.resume_doc)))
  })

  it('generate_pdf hands a rejection on', async () => {
    await expect(resume.generate_pdf()).rejects.toBe('command generate_resume_pdf not found')
  })

  it('the wrappers pass their arguments under the command keys', async () => {
    const seen = {}
    for (const name of ['get_hardware_info', 'write_resume', 'query_upload_progress', 'upload_file', 'sm4_encrypt_string', 'sm4_decrypt_string']) {
      fake.commands.set(name, async (args) => {
        seen[name] = args
        return name
      })
    }
    await expect(resume.get_hardware_info()).resolves.toBe('get_hardware_info')
    await resume.write_resume('/d/h', '{"a":1}')
    await resume.query_upload_progress()
    await resume.upload_file('http://u', '/d/h', new Map([['client-id', 'c'], ['hid', 'h']]))
    await resume.sm4_encrypt_string('v', 'k')
    await resume.sm4_decrypt_string('00', 'k')
    expect(seen).toEqual({
      get_hardware_info: {},
      write_resume: { filename: '/d/h', content: '{"a":1}', pemfile: '/opt/qv/public_key.pem' },
      query_upload_progress: {},
      upload_file: { url: 'http://u', filename: '/d/h', headers: { 'client-id': 'c', hid: 'h' } },
      sm4_encrypt_string: { value: 'v', key: 'k' },
      sm4_decrypt_string: { value: '00', key: 'k' },
    })
  })
})

describe('resume_errors', () => {
  it('has the 19 keys in order, and the total follows every count', () => {
    expect(Object.keys(resume.resume_errors)).toEqual([
      'basic_info', 'curriculum_vitae', 'student_works', 'internship_experience', 'professional_ranking',
      'good_bad', 'honors_awards', 'school_punishments', 'career_qualifications', 'paper_publications',
      'good_at', 'outbound_info', 'overseas_experience', 'issued_passports', 'family_members',
      'other_statements', 'avoidance_situation', 'personal_commitment', 'life_photos',
    ])
    expect(resume.resume_errors.life_photos).toEqual({ count: 0, errors_text: '没有上传照片' })
    expect(resume.resume_errors.basic_info).toEqual({ count: 0, errors: [] })
    expect(resume.total_resume_error_count).toBe(0)
    resume.resume_errors.good_at.count = 2
    resume.resume_errors.personal_commitment = { count: 1, errors: [[{ message: 'x' }]] }
    resume.resume_errors.life_photos.count = 1
    expect(resume.total_resume_error_count).toBe(4)
  })
})
