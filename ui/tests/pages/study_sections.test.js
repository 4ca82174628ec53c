// The pages of student posts, internships, qualifications, papers and hobbies: what a
// new row holds, what their checks write, and the choices that fill printed fields.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)
vi.mock('@/data/option_lists.js', () => import('../support/small_option_lists.js'))

const { reset_fake } = await import('../support/fake_shell.js')
const { mount_section, feedback, flushPromises, footer_routes, set_field, checks_done } = await import('../support/mount_section.js')
const { local_midnight } = await import('@/lib/months.js')
const StudentWorks = (await import('@/pages/student_works/index.vue')).default
const InternshipExperience = (await import('@/pages/internship_experience/index.vue')).default
const CareerQualifications = (await import('@/pages/career_qualifications/index.vue')).default
const PaperPublications = (await import('@/pages/paper_publications/index.vue')).default
const GoodAt = (await import('@/pages/good_at/index.vue')).default
const GoodBad = (await import('@/pages/good_bad/index.vue')).default
const OutboundInfo = (await import('@/pages/outbound_info/index.vue')).default
const { hobby_tags } = await import('@/pages/good_at/fields.js')

const JANUARY_2020 = local_midnight(2020, 1, 1)
const SENTINEL = Object.freeze({ count: -1, errors: [] })
const messages = (entry) => entry.errors.map((failures) => failures.map((f) => f.message))
const paths = (wrapper, i) =>
  wrapper.findAll(`[data-row="${i}"] [data-path]`).map((el) => el.attributes('data-path').replace(`rows[${i}].`, ''))

beforeEach(() => reset_fake(fake))
afterEach(() => {
  document.body.innerHTML = ''
})

/** Mounts a page with the given rows and lets its first checks run. */
async function open(component, key, rows) {
  const mounted = await mount_section(component, {
    prepare: (doc) => {
      if (rows) doc[key].rows = rows
    },
  })
  await checks_done()
  return { ...mounted, section: mounted.resume.resume_item.resume_doc[key] }
}

describe('a row added with "增加" and checked', () => {
  it.each([
    [StudentWorks, 'student_works', '学生工作', { from_to: [JANUARY_2020, JANUARY_2020] },
      [['大学为必填项'], ['职务层次为必填项'], ['职务名称为必填项']]],
    [InternshipExperience, 'internship_experience', '实习实践经历', { from_to: [JANUARY_2020, JANUARY_2020] },
      [['单位或项目为必填项'], ['岗位为必填项']]],
    [CareerQualifications, 'career_qualifications', '资格证书', {}, [['证书名称为必填项']]],
    [PaperPublications, 'paper_publications', '发表文章课题', { author_order: 1 },
      [['文章名称为必填项'], ['期刊名称为必填项'], ['期刊刊号为必填项']]],
  ])('%o writes its errors under %s', async (component, key, title, new_row, expected) => {
    const { wrapper, resume, section } = await open(component, key)
    expect(resume.resume_errors[key]).toEqual({ count: 0, errors: [] })
    expect(wrapper.find('.n-card-header').text()).toBe(title)
    await wrapper.find('[data-test="add-row"]').trigger('click')
    expect(section.rows).toEqual([new_row])
    await checks_done()
    expect(messages(resume.resume_errors[key])).toEqual(expected)
    expect(resume.resume_errors[key].count).toBe(expected.length)
    expect(resume.resume_errors[key].errors[0][0].field).toMatch(/^rows\[0\]\./)

    // The exposed check, as the check page calls it, writes the same again.
    resume.resume_errors[key] = SENTINEL
    await wrapper.vm.check_resume()
    expect(messages(resume.resume_errors[key])).toEqual(expected)
    wrapper.unmount()
  })

  it('the good_at page checks count 0 whatever hobbies holds', async () => {
    const { wrapper, resume, section } = await open(GoodAt, 'good_at')
    for (const hobbies of [undefined, '', '篮球\n\n书法', 'x'.repeat(600)]) {
      section.hobbies = hobbies
      resume.resume_errors.good_at = SENTINEL
      await flushPromises()
      await wrapper.vm.check_resume()
      expect(resume.resume_errors.good_at).toEqual({ count: 0, errors: [] })
    }
    wrapper.unmount()
  })
})

describe('student posts: the university', () => {
  const filled = () => [{ from_to: [JANUARY_2020, JANUARY_2020], level: '校级组织', title: '部长' }]

  it('a listed school sets name and code; "其他" asks for the name, which then counts; a listed one hides it again', async () => {
    const { wrapper, resume, section } = await open(StudentWorks, 'student_works', filled())
    await set_field(wrapper, 'rows[0].university', '中国石油大学(华东)')
    expect(section.rows[0]).toMatchObject({ university: '中国石油大学(华东)', university_name: '中国石油大学(华东)', university_code: '4137010425' })
    expect(resume.resume_errors.student_works).toEqual({ count: 0, errors: [] })
    expect(paths(wrapper, 0)).toEqual(['from_to', 'university', 'level', 'title'])

    await set_field(wrapper, 'rows[0].university', '其他')
    expect(section.rows[0]).toMatchObject({ university: '其他', university_name: '', university_code: '' })
    expect(paths(wrapper, 0)).toEqual(['from_to', 'university', 'university_name', 'level', 'title'])
    expect(messages(resume.resume_errors.student_works)).toEqual([['大学名称为必填项']])
    expect(feedback(wrapper, 'rows[0].university_name')).toEqual(['大学名称为必填项'])
    // Under the chooser: its grid item skips the month range's 8 columns.
    expect(wrapper.find('[data-path="rows[0].university_name"]').attributes('style')).toContain('margin-left')

    await set_field(wrapper, 'rows[0].university_name', '某某学院')
    expect(resume.resume_errors.student_works).toEqual({ count: 0, errors: [] })

    await set_field(wrapper, 'rows[0].university', '北京大学')
    expect(section.rows[0]).toMatchObject({ university_name: '北京大学', university_code: '4111010001' })
    expect(paths(wrapper, 0)).not.toContain('university_name')
    expect(resume.resume_errors.student_works).toEqual({ count: 0, errors: [] })
    wrapper.unmount()
  })

  it('a cleared chooser fails the rule for "大学"', async () => {
    const rows = filled()
    Object.assign(rows[0], { university: '北京大学', university_name: '北京大学', university_code: '4111010001' })
    const { wrapper, resume, section } = await open(StudentWorks, 'student_works', rows)
    expect(resume.resume_errors.student_works.count).toBe(0)
    await set_field(wrapper, 'rows[0].university', null)
    expect(section.rows[0]).toMatchObject({ university: null, university_name: null, university_code: '' })
    expect(messages(resume.resume_errors.student_works)).toEqual([['大学为必填项']])
    wrapper.unmount()
  })
})

describe('qualifications: the certificate', () => {
  it.each([
    ['a listed certificate is its name', [['rows[0].name', '注册会计师']], { stub_name: '注册会计师', name: '注册会计师' }, []],
    ['"其他" with nothing typed fails', [['rows[0].name', '其他']], { stub_name: '其他', name: '' }, [['证书名称为必填项']]],
    ['"其他" with a typed name passes', [['rows[0].name', '其他'], ['rows[0].name', '某证书', 1]], { stub_name: '其他', name: '某证书' }, []],
    ['a cleared choice leaves the name null, which fails', [['rows[0].name', '注册会计师'], ['rows[0].name', null]],
      { stub_name: null, name: null }, [['证书名称为必填项']]],
  ])('%s', async (_what, steps, row, expected) => {
    const { wrapper, resume, section } = await open(CareerQualifications, 'career_qualifications', [{}])
    for (const [path, value, nth] of steps) await set_field(wrapper, path, value, nth)
    expect(section.rows[0]).toEqual(row)
    expect(messages(resume.resume_errors.career_qualifications)).toEqual(expected)
    // The text input under the chooser shows only while "其他" is chosen.
    expect(wrapper.findAll('[data-path="rows[0].name"] .n-input').length).toBe(row.stub_name === '其他' ? 1 : 0)
    wrapper.unmount()
  })
})

describe('papers: the author order', () => {
  it.each([
    [0, ['作者排序为必填项']],
    [null, ['作者排序为必填项']],
    [1.5, []],
    [3, []],
  ])('%j', async (order, expected) => {
    const row = { name: '论文', journal: '经济研究', issue_number: '2023-05', author_order: 1 }
    const { wrapper, resume, section } = await open(PaperPublications, 'paper_publications', [row])
    await set_field(wrapper, 'rows[0].author_order', order)
    expect(section.rows[0].author_order).toBe(order)
    expect(messages(resume.resume_errors.paper_publications)).toEqual(expected.length ? [expected] : [])
    wrapper.unmount()
  })
})

describe('hobbies', () => {
  it.each([
    [undefined, []],
    ['', ['']],
    ['篮球', ['篮球']],
    ['篮球\n\n书法', ['篮球', '', '书法']],
    ['篮球\n', ['篮球', '']],
  ])('%j gives the tags %j', (hobbies, tags) => {
    expect(hobby_tags(hobbies)).toEqual(tags)
  })

  it('the page shows a tag per line as the text changes, in a transparent card', async () => {
    const { wrapper, section } = await open(GoodAt, 'good_at')
    const tags = () => wrapper.findAll('.hobby-tag').map((t) => t.text())
    expect(tags()).toEqual([])
    await set_field(wrapper, 'hobbies', '跑步：国家二级运动员\n\n篮球')
    expect(section.hobbies).toBe('跑步：国家二级运动员\n\n篮球')
    expect(tags()).toEqual(['跑步：国家二级运动员', '', '篮球'])
    expect(wrapper.find('.hobby-card').exists()).toBe(true)
    expect(wrapper.find('textarea').attributes('maxlength')).toBe('500')
    expect(wrapper.find('.n-input__textarea-el').attributes('placeholder')).toMatch(/^请填写个人的兴趣爱好以及获得的荣誉/)
    wrapper.unmount()
  })
})

describe('the footer', () => {
  it.each([
    ['student_works', StudentWorks, 'curriculum_vitae', 'internship_experience'],
    ['internship_experience', InternshipExperience, 'student_works', 'good_bad'],
    ['good_bad', GoodBad, 'internship_experience', 'career_qualifications'],
    ['career_qualifications', CareerQualifications, 'good_bad', 'paper_publications'],
    ['paper_publications', PaperPublications, 'career_qualifications', 'good_at'],
    ['good_at', GoodAt, 'paper_publications', 'outbound_info'],
    ['outbound_info', OutboundInfo, 'good_at', 'family_members'],
  ])('of %s leads back and on', async (_page, component, previous, next) => {
    const { wrapper, router } = await mount_section(component)
    expect(await footer_routes(wrapper, router)).toEqual([`/resume_info/${previous}`, `/resume_info/${next}`])
    wrapper.unmount()
  })
})
