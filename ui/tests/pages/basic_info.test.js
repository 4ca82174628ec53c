// The basic-information page on the real option lists: its field tables, what opening
// fills in, the change handlers behind the widgets, the check 100 ms after a change and
// the ranking; and the life-photo page's count. Mounting the page is slow, so each
// describe mounts it once and its tests go on from where the one before stopped.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'

const fake = await vi.hoisted(() => import('../support/fake_shell.js').then((m) => m.make_fake()))
vi.mock('@shell', () => fake)

const { make_id, ymd } = await import('../support/id_numbers.js')
const { mount_section, feedback, flushPromises, checks_done, hold_timers } = await import('../support/mount_section.js')
const { college_options, option_lists_ready } = await import('@/data/option_lists.js')
const { rules_of, widget_kind } = await import('@/components/section/fields.js')
const { basic_info_fields, opening_state } = await import('@/pages/basic_info/fields.js')
const { RANKING_FIELDS } = await import('@/pages/basic_info/ranking.js')
const { SECTIONS, badge_value } = await import('@/router/sections.js')
const { NCascader, NDatePicker, NInput, NInputNumber, NSelect, NTooltip } = await import('naive-ui')
const BasicInfo = (await import('@/pages/basic_info/index.vue')).default
const LifePhotos = (await import('@/pages/life_photos/index.vue')).default
await option_lists_ready

const WOMAN = make_id('110105', ymd(1990, 3, 7), '124')
const MAN = make_id('110105', ymd(1990, 3, 7), '123')

/** Sets a widget's value as the user's choice does: the widget under the field's path emits it. */
async function choose(wrapper, path, value, nth = 0) {
  const item = wrapper.find(`[data-path="${path}"]`)
  const widgets = [NSelect, NCascader, NInputNumber, NDatePicker, NInput].flatMap((kind) => item.findAllComponents(kind))
  widgets[nth].vm.$emit('update:value', value)
  await flushPromises()
}

const messages = (entry) => entry.errors.map((failures) => failures.map((f) => f.message))
const offered = (wrapper, path) => wrapper.find(`[data-path="${path}"]`).findComponent(NSelect).props('options')
const inputs = (wrapper, path) => wrapper.findAll(`[data-path="${path}"] input, [data-path="${path}"] textarea`).length

describe('field tables', () => {
  const groups = basic_info_fields({ switches: {}, colleges: [], campuses: [] })
  const all = Object.values(groups).flat()
  const ctx = { doc: { personal_commitment: {}, curriculum_vitae: { rows: [] } }, section: {}, index: null, path: '' }
  // The message a field's rules give for an empty section, or '' when they pass.
  const empty_message = (entry, row = {}) => {
    for (const rule of rules_of(entry, row, ctx)) {
      const verdict = rule.validator({ ...rule, field: entry.key }, row[entry.key])
      if (verdict !== true) return verdict.message
    }
    return ''
  }

  it('lays the groups out in page order', () => {
    expect(Object.fromEntries(Object.entries(groups).map(([name, list]) => [name, list.map((e) => e.key)]))).toEqual({
      intention: ['job_hq', 'job_hq_institution', 'job_province0', 'job_province1', 'job_province2', 'job_province3',
        'job_province4', 'comply_adjustment', 'preferred_city'],
      personal: ['name', 'identity_card_number', 'gender', 'birthday', 'political_outlook', 'date_of_join', 'explain',
        'marital_status', 'ethnic_group'],
      photo: ['photo'],
      contacts: ['religious_belief', 'height', 'weight', 'mobile_phone', 'backup_mobile_phone', 'emergency_phone',
        'native_place', 'hukou_location', 'place_of_origin'],
      education: ['university', 'school_department', 'school_campus', 'major', 'campus_city', 'education_degree',
        'degree_category', 'degree_level', 'training_method'],
      languages: ['language_ability'],
      health: ['color_weakness', 'disability', 'chronic_disease', 'surgical_history'],
    })
  })

  // key, label, widget (a school without colleges or campuses: text inputs), option list,
  // placeholder, span, message of the empty field
  it.each([
    ['job_hq', '总部机关', 'select', 'job_hq', '总部机关', 12, '总部机关为必填项'],
    ['job_hq_institution', '总部事业单位', 'select', 'job_hq_institution', '总部事业单位', 12, '总部事业单位为必填项'],
    ['job_province0', '地方直属机构1', 'select', 'locals', '地方直属机构', 4, ''],
    ['job_province4', '地方直属机构5', 'select', 'locals', '地方直属机构', 4, ''],
    ['comply_adjustment', '服从调剂', 'select', 'comply_adjustment', '是否服从调剂', 4, '是否服从调剂为必填项'],
    ['preferred_city', '选择意向城市', 'cascader', undefined, '选择意向城市', 24, ''],
    ['name', '姓名', 'text', undefined, '姓名', 8, '姓名为必填项'],
    ['identity_card_number', '身份证号', 'text', undefined, '身份证号', 8, '身份证号为必填项'],
    ['gender', '性别', 'select', 'gender', '性别', 8, '性别为必填项'],
    ['birthday', '出生日期', 'date', undefined, undefined, 8, '生日为必填项'],
    ['political_outlook', '政治面貌', 'select', 'political_outlook', '政治面貌', 8, '政治面貌为必填项'],
    ['date_of_join', '入党时间', 'month', undefined, undefined, 8, ''],
    ['explain', '关于入党时间的情况说明', 'textarea', undefined, '如有未满18岁入党，预备党员时间超过1年等情况，请说明。', 16, ''],
    ['marital_status', '婚姻状况', 'select', 'marital_status', '婚姻状况', 8, '婚姻状况为必填项'],
    ['ethnic_group', '民族', 'select', 'ethnic_group', '民族', 8, '民族为必填项'],
    ['photo', '本人国考报名用照片', 'custom', undefined, undefined, 24, '国考报名照片为必填项，请上传照片'],
    ['religious_belief', '宗教信仰', 'select', 'religious_belief', '宗教信仰', 8, '宗教信仰为必填项'],
    ['height', '身高(Cm)', 'number', undefined, '身高(厘米)', 8, '身高为必填项'],
    ['weight', '体重(Kg)', 'number', undefined, '体重(公斤)', 8, '体重为必填项'],
    ['mobile_phone', '本人手机号码', 'text', undefined, '本人手机号码', 8, '手机号码为必填项'],
    ['backup_mobile_phone', '本人备用手机号码', 'text', undefined, '本人备用手机号码', 8, ''],
    ['emergency_phone', '紧急联系电话（父母、老师、朋友）', 'text', undefined, '父母、老师、朋友联系方式', 8, ''],
    ['native_place', '籍贯', 'custom', undefined, undefined, 8, '籍贯为必填项'],
    ['hukou_location', '户籍所在地', 'cascader', 'short_cities', '选择或检索户籍所在地', 8, '户籍地为必填项'],
    ['place_of_origin', '生源地', 'cascader', 'short_cities', '选择或检索生源地', 8, '生源地为必填项'],
    ['university', '毕业院校（下拉选择或输入名称查询，如无选项，请选择其他并手工录入）', 'cascader', 'universities',
      '按学校名称查询或其他', 12, '毕业院校为必填项'],
    ['school_department', '学院/系', 'text', undefined, '学院 / 系', 6, '院系为必填项'],
    ['school_campus', '校区', 'text', undefined, '校区', 6, ''],
    ['major', '专业（下拉选择或输入名称查询，如无选项，请选择其他并手工录入）', 'cascader', 'majors', '专业', 18, '专业为必填项'],
    ['campus_city', '校区所在城市', 'cascader', 'short_cities', '选择或检索', 6, ''],
    ['education_degree', '学历', 'select', 'education_degree', '最高学历学位', 12, '学历为必填项'],
    ['degree_category', '学位类别（如无法选择，请选择其他并手工录入）', 'select', 'degree_category', '学术型学位类别', 12, ''],
    ['degree_level', '学位级别', 'select', 'degree_level', '级别', 12, ''],
    ['training_method', '培养方式', 'select', 'training_method', '培养方式', 12, '培养方式为必填项'],
    ['language_ability', '语言能力（包括外语和少数民族语言，如无法匹配，请选择其他，并手动输入）', 'custom', undefined,
      undefined, 24, ''],
    ['color_weakness', '色盲色弱', 'select', 'color_weakness', '有无色盲色弱', 6, '有无色弱色盲为必填项'],
    ['disability', '残疾', 'select', 'disability', '有无残疾', 6, '有无残疾为必填项'],
    ['chronic_disease', '疾病', 'select', 'chronic_disease', '有无慢性、先天性疾病', 6, '有无先天性、慢性疾病为必填项'],
    ['surgical_history', '手术史', 'select', 'surgical_history', '有无严重疾病手术史', 6, '有无严重疾病手术史为必填项'],
  ])('%s: "%s"', (key, label, widget, options, placeholder, span, message) => {
    const entry = all.find((e) => e.key === key)
    const shown = { key: entry.key, label: entry.label, placeholder: entry.placeholder, span: entry.span }
    expect(shown).toEqual({ key, label, placeholder, span })
    expect(widget_kind(entry, {}, ctx)).toBe(widget)
    if (typeof entry.options === 'string') expect(entry.options).toBe(options)
    expect(empty_message(entry)).toBe(message)
    // A field whose empty value fails shows the required mark.
    expect(rules_of(entry, {}, ctx).some((rule) => rule.required)).toBe(message !== '')
  })

  it('measures are whole numbers, and their range rules hold at the limits', () => {
    const height = all.find((e) => e.key === 'height')
    const weight = all.find((e) => e.key === 'weight')
    expect([height.props.precision, weight.props.precision]).toEqual([0, 0])
    expect([50, 51, 299, 300].map((v) => empty_message(height, { height: v }))).toEqual([
      '请填入真实身高', '', '', '请填入真实身高',
    ])
    expect([30, 31].map((v) => empty_message(weight, { weight: v }))).toEqual(['请填入真实体重', ''])
  })

  it('the other-text inputs stand under their choice while it is "其他", with their placeholders', () => {
    const page = { switches: { ethnic_group: '其他', hukou_location: '其他', training_method: '统招统分' } }
    const tables = Object.values(basic_info_fields(page)).flat()
    const below = (key) => tables.find((e) => e.key === key).below.map((b) => [b.key, b.placeholder, b.shown({})])
    expect(below('ethnic_group')).toEqual([['ethnic_group', undefined, true]])
    expect(below('hukou_location')).toEqual([['hukou_location', '户籍所在地', true]])
    expect(below('training_method')).toEqual([['training_method', '其他方式', false]])
    expect(below('degree_category')).toEqual([['degree_category', '专业学位类别(手填)', false]])
    expect(opening_state({ campus_city: '其他', university_name: '天津科技大学' }).switches.campus_city).toBe('其他')
  })

  it('the ranking row: labels, placeholders, widths and limits', () => {
    expect(RANKING_FIELDS.map((e) => [e.key, e.label, e.placeholder, e.span, e.props])).toEqual([
      ['gpa_total', '绩点（保留小数点后1位）', '绩点总分', 5, { min: 0, max: 5, step: 0.1, precision: 1 }],
      ['gpa_score', '绩点得分（保留小数点后1位）', '绩点得分', 5, { min: 0, max: 5, step: 0.1, precision: 1 }],
      ['gpa_percent', '百分比', undefined, 2, undefined],
      ['total', '排名总人数', '总人数', 5, { min: 0 }],
      ['ranking', '排名', '排名', 5, { min: 0 }],
      ['ranking_percent', '百分比', undefined, 2, undefined],
    ])
  })
})

describe('opening the page', () => {
  let wrapper
  let resume
  beforeAll(async () => {
    localStorage.setItem('last_user_idcard', WOMAN)
    ;({ wrapper, resume } = await mount_section(BasicInfo, {
      prepare: (doc) => {
        doc.basic_info.height = 175
        doc.basic_info.identity_card_number = MAN
        doc.basic_info.university = '天津科技大学'
        doc.basic_info.university_name = '天津科技大学'
        doc.personal_commitment.promiser = '王小明'
      },
    }))
  })
  afterAll(() => {
    wrapper.unmount()
    localStorage.clear()
  })

  it('takes the login ID: birthday, gender and the defaults of empty measures; a stored height stays', () => {
    const info = resume.resume_item.resume_doc.basic_info
    expect(info).toMatchObject({ identity_card_number: WOMAN, gender: '女', height: 175, weight: 50 })
    expect(info.birthday).toBe(new Date(1990, 2, 7).getTime())
  })

  it('marks every incomplete field at once, in page order, and the ranking passes', () => {
    const entry = resume.resume_errors.basic_info
    expect(messages(entry)).toEqual([
      ['总部机关为必填项'],
      ['总部事业单位为必填项'],
      ['是否服从调剂为必填项'],
      ['姓名为必填项'],
      ['政治面貌为必填项'],
      ['婚姻状况为必填项'],
      ['民族为必填项'],
      ['国考报名照片为必填项，请上传照片'],
      ['宗教信仰为必填项'],
      ['手机号码为必填项'],
      ['籍贯为必填项'],
      ['户籍地为必填项'],
      ['生源地为必填项'],
      ['院系为必填项'],
      ['专业为必填项'],
      ['学历为必填项'],
      ['培养方式为必填项'],
      ['有无色弱色盲为必填项'],
      ['有无残疾为必填项'],
      ['有无先天性、慢性疾病为必填项'],
      ['有无严重疾病手术史为必填项'],
    ])
    expect(entry.count).toBe(21)
    expect(feedback(wrapper, 'name')).toEqual(['姓名为必填项'])
    expect(resume.resume_errors.professional_ranking).toEqual({ count: 0, errors: [] })
  })

  it('is a card of four timeline groups with hover notes over the two intention fields', () => {
    expect(wrapper.find('.n-card-header').text()).toBe('基本信息')
    expect(wrapper.findAll('.n-timeline-item-content__title').map((t) => t.text())).toEqual([
      '报名意向', '个人信息', '教育背景（将于2025年毕业的学历学位）', '健康状况',
    ])
    const tips = wrapper.findAllComponents(NTooltip).map((t) => t.element.parentElement?.closest('[data-path]')?.dataset.path)
    expect(tips).toEqual(['comply_adjustment', 'preferred_city'])
    // The personal fields take 16 columns, the photo the 8 beside them.
    expect(wrapper.find('[data-path="photo"]').exists()).toBe(true)
    expect(wrapper.find('[data-test="photo-box"]').exists()).toBe(true)
    expect(wrapper.find('[data-test="language-ability"]').exists()).toBe(true)
  })

  it('says once, inside the empty photo box, that the photo is required; the check still counts it', () => {
    const said = wrapper.find('.section-card').text().split('国考报名照片为必填项').length - 1
    expect(said).toBe(1)
    expect(wrapper.find('[data-test="photo-box"]').text()).toContain('国考报名照片为必填项，请上传照片')
    expect(wrapper.find('[data-path="photo"] .n-form-item-feedback-wrapper').exists()).toBe(false)
    expect(messages(resume.resume_errors.basic_info)).toContainEqual(['国考报名照片为必填项，请上传照片'])
  })

  it('offers the stored school\'s colleges and campuses again', () => {
    expect(offered(wrapper, 'school_department')).toEqual(college_options('天津科技大学'))
    expect(offered(wrapper, 'school_campus').map((o) => o.value)).toEqual(['滨海校区', '河西校区', '其他'])
  })
})

describe('changes', () => {
  let wrapper
  let resume
  let info
  beforeAll(async () => {
    ;({ wrapper, resume } = await mount_section(BasicInfo))
    info = resume.resume_item.resume_doc.basic_info
  })
  afterAll(() => wrapper.unmount())

  it('checks 100 ms after a change, not at once', async () => {
    const later = hold_timers()
    const before = resume.resume_errors.basic_info.count
    await choose(wrapper, 'job_hq', '总部机关（北京）')
    expect(info.job_hq).toBe('总部机关（北京）')
    expect(resume.resume_errors.basic_info.count).toBe(before)
    await later(100)
    expect(resume.resume_errors.basic_info.count).toBe(before - 1)
  })

  it('typing the ID number from its first character sets a woman\'s measures, which a man\'s number keeps', async () => {
    await choose(wrapper, 'identity_card_number', MAN.slice(0, 1))
    expect(info).toMatchObject({ gender: '女', height: 160, weight: 50 })
    await choose(wrapper, 'identity_card_number', MAN)
    expect(info).toMatchObject({ gender: '男', height: 160, weight: 50 })
    expect(info.birthday).toBe(new Date(1990, 2, 7).getTime())
  })

  it('a province slot fills the lists, offers its cities, and a repeated province fails both slots', async () => {
    await choose(wrapper, 'job_province0', '河北')
    expect(info.job_provinces).toEqual(['河北', null, null, null, null])
    expect(info.job_locals).toEqual(['河北', null, null, null, null])
    expect(info.preferred_city).toEqual(['河北'])
    const cities = wrapper.find('[data-path="preferred_city"]').findComponent(NCascader)
    expect(cities.props('options').map((o) => o.label)).toEqual(['河北'])
    expect(cities.props('options')[0].children.length).toBe(12)
    await choose(wrapper, 'job_province2', '河北')
    await checks_done()
    expect(feedback(wrapper, 'job_province0')).toEqual(['省份选择重复'])
    expect(feedback(wrapper, 'job_province2')).toEqual(['省份选择重复'])
    expect(feedback(wrapper, 'job_province1')).toEqual([])
  })

  it('a school offers its colleges and campuses; "其他" empties name and code and gives text inputs', async () => {
    info.school_department = '旧学院'
    await choose(wrapper, 'university', '天津科技大学')
    expect(info.university_name).toBe('天津科技大学')
    expect('school_department' in info).toBe(false)
    expect(offered(wrapper, 'school_department')).toEqual(college_options('天津科技大学'))
    expect(offered(wrapper, 'school_department').at(-1).value).toBe('其他')
    expect(offered(wrapper, 'school_campus').map((o) => o.value)).toEqual(['滨海校区', '河西校区', '其他'])

    await choose(wrapper, 'university', '其他')
    expect(info).toMatchObject({ university_name: '', university_code: '' })
    expect(inputs(wrapper, 'university')).toBe(2)
    expect(wrapper.find('[data-path="school_department"]').findComponent(NSelect).exists()).toBe(false)
    expect(inputs(wrapper, 'school_department')).toBe(1)
  })

  it('major, degree and native place set their derived fields; "其他" shows an input for the same field', async () => {
    await choose(wrapper, 'major', '工学/计算机类/软件工程')
    expect(info).toMatchObject({ major_name: '软件工程', major_code: '' })
    expect(inputs(wrapper, 'major')).toBe(2)
    await choose(wrapper, 'major', '工学/计算机类/其他')
    expect(info.major_name).toBe('')
    expect(inputs(wrapper, 'major')).toBe(3)
    await choose(wrapper, 'education_degree', '研究生（硕士）')
    expect(info.degree_level).toBe('硕士')
    await choose(wrapper, 'native_place', '北京')
    expect(info).toMatchObject({ native_place_province: '北京', native_place_city: '北京', native_place: '北京' })
    await choose(wrapper, 'native_place', '河北')
    expect(info).toMatchObject({ native_place_city: '', native_place: '河北' })

    await choose(wrapper, 'ethnic_group', '其他')
    expect(inputs(wrapper, 'ethnic_group')).toBe(2)
    await choose(wrapper, 'ethnic_group', '穿青人', 1)
    expect(info.ethnic_group).toBe('穿青人')
    expect(inputs(wrapper, 'ethnic_group')).toBe(2)
  })

  it('shows the explanation for an early party member, and its rule passes once it holds text', async () => {
    expect(wrapper.find('[data-path="explain"]').exists()).toBe(false)
    info.political_outlook = '中共党员'
    info.date_of_join = new Date(2005, 0, 1).getTime()
    await checks_done()
    expect(wrapper.find('[data-path="explain"]').exists()).toBe(true)
    expect(feedback(wrapper, 'date_of_join')).toEqual(['未满18岁入党，请填写相关情况说明'])
    info.explain = '说明'
    await checks_done()
    expect(feedback(wrapper, 'date_of_join')).toEqual([])
    expect(wrapper.find('[data-path="explain"]').exists()).toBe(true)
  })

  it('the ranking shows its percentages and fails both GPA inputs when the score passes the total', async () => {
    const section = resume.resume_item.resume_doc.professional_ranking
    await choose(wrapper, 'gpa_total', 5)
    await choose(wrapper, 'gpa_score', 4)
    expect(section).toMatchObject({ gpa_total: 5, gpa_score: 4, gpa_percent: 80, ranking_percent: 100 })
    expect(wrapper.find('[data-test="gpa-percent"]').text()).toBe('80 %')
    await choose(wrapper, 'gpa_score', 4.5)
    await choose(wrapper, 'gpa_total', 4)
    await flushPromises()
    expect(resume.resume_errors.professional_ranking.count).toBe(2)
    expect(feedback(wrapper, 'gpa_total')).toEqual(['GPA总分必须大于得分'])
    expect(feedback(wrapper, 'gpa_score')).toEqual(['GPA总分必须大于得分'])
    await choose(wrapper, 'total', 0)
    await choose(wrapper, 'ranking', 0)
    expect(wrapper.find('[data-test="ranking-percent"]').text()).toBe('100 %')
  })
})

describe('typing a measure', () => {
  // Each step is a keystroke, after which the input shows `text`, or LEAVE (the input
  // loses the focus); then the field's feedback, the stored value and, after leaving,
  // what the input shows. The badge counts the field whenever its feedback shows.
  const LEAVE = Symbol('leave')
  const HEIGHT = '请填入真实身高'
  const WEIGHT = '请填入真实体重'
  const steps_of = (text) => [...text].map((_, i) => text.slice(0, i + 1))
  let wrapper
  let resume
  let info
  let passing_badge
  const badge = () => badge_value(SECTIONS[0], resume.resume_errors)
  const input = (path) => wrapper.find(`[data-path="${path}"] input`)

  async function keystroke(path, text) {
    const field = input(path)
    field.element.value = text
    await field.trigger('input')
    await flushPromises()
  }
  async function leave(path) {
    await input(path).trigger('blur')
    await flushPromises()
  }
  // Focuses the field and selects its text, which the first keystroke replaces.
  async function enter(path) {
    await input(path).trigger('focus')
    await flushPromises()
  }

  beforeAll(async () => {
    ;({ wrapper, resume } = await mount_section(BasicInfo))
    info = resume.resume_item.resume_doc.basic_info
    info.height = 170
    info.weight = 60
    await vi.waitFor(() => expect(feedback(wrapper, 'height')).toEqual([]))
    await checks_done()
    passing_badge = badge()
  })
  afterAll(() => wrapper.unmount())

  it.each([
    ['height', 'a height of 300 fails while it is typed', [
      ...steps_of('300').map((t) => [t, HEIGHT, Number(t)]),
      [LEAVE, HEIGHT, 300, '300'],
    ]],
    ['height', '299 passes on its last keystroke, before the field is left', [
      ['2', HEIGHT, 2], ['29', HEIGHT, 29], ['299', '', 299], [LEAVE, '', 299, '299'],
    ]],
    ['height', '180 after 300: the message goes with the last keystroke', [
      ['3', HEIGHT, 3], ['30', HEIGHT, 30], ['300', HEIGHT, 300], ['1', HEIGHT, 1], ['18', HEIGHT, 18],
      ['180', '', 180], [LEAVE, '', 180, '180'],
    ]],
    ['height', 'emptied, it is required at once and stores null', [
      ['', '身高为必填项', null], [LEAVE, '身高为必填项', null, ''],
    ]],
    ['height', '0 is required', [['0', '身高为必填项', 0], [LEAVE, '身高为必填项', 0, '0']]],
    ['height', 'a fraction is kept whole, and shows whole once the field is left', [
      ['165', '', 165], ['165.', '', 165], ['165.6', '', 166], [LEAVE, '', 166, '166'],
    ]],
    ['height', '299.6 is judged as the 300 it becomes', [
      ['299', '', 299], ['299.', '', 299], ['299.6', HEIGHT, 300], [LEAVE, HEIGHT, 300, '300'],
    ]],
    ['weight', 'a weight of 30 fails, 31 passes', [
      ['3', WEIGHT, 3], ['30', WEIGHT, 30], [LEAVE, WEIGHT, 30, '30'], ['31', '', 31], [LEAVE, '', 31, '31'],
    ]],
  ])('%s: %s', async (path, _name, steps) => {
    await enter(path)
    for (const [text, message, stored, shown] of steps) {
      if (text === LEAVE) await leave(path)
      else await keystroke(path, text)
      const what = `${path} after ${text === LEAVE ? 'leaving' : JSON.stringify(text)}`
      expect(feedback(wrapper, path), what).toEqual(message ? [message] : [])
      expect(info[path], what).toBe(stored)
      // While the field is being edited it shows what was typed.
      expect(input(path).element.value, what).toBe(text === LEAVE ? shown : text)
      await vi.waitFor(() => expect(badge(), what).toBe(passing_badge + (message ? 1 : 0)))
      if (text === LEAVE) await enter(path)
    }
    // Whole and in range again for the next case.
    await keystroke(path, '170')
    await leave(path)
    await vi.waitFor(() => expect(badge()).toBe(passing_badge))
  })
})

describe('LifePhotos', () => {
  it('counts 1 without a photo, with the red notice, and 0 once one is there', async () => {
    const { wrapper, resume } = await mount_section(LifePhotos)
    expect(wrapper.find('.n-card-header').text()).toBe('生活照片')
    expect(wrapper.find('.section-card').text()).toContain('每张照片的大小上限为5MB。')
    expect(resume.resume_errors.life_photos.count).toBe(1)
    expect(wrapper.find('[data-test="no-life-photo"]').text()).toBe('照片是重要的考录依据，你至少应上传一张生活照')
    resume.resume_item.resume_doc.life_photos.push({ id: 'a', name: 'a.jpg', data: 'data:image/jpeg;base64,' })
    await flushPromises()
    expect(resume.resume_errors.life_photos.count).toBe(0)
    expect(wrapper.find('[data-test="no-life-photo"]').exists()).toBe(false)
    resume.resume_item.resume_doc.life_photos.splice(0, 1)
    await flushPromises()
    expect(resume.resume_errors.life_photos.count).toBe(1)
    wrapper.unmount()
  })
})
