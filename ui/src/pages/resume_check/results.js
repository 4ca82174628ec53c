// The check page's timeline: which error keys each item reads, and what it shows.
import { life_photos_count } from '@/pages/life_photos/photos.js'

export const NO_ERRORS_TEXT = '无错误'
export const NO_LIFE_PHOTO_TEXT = '没有上传生活照'

/** Items in timeline order; the last one counts the life photos of the document instead. */
export const CHECK_ITEMS = Object.freeze([
  { title: '本人承诺', keys: ['personal_commitment'] },
  { title: '基本信息', keys: ['basic_info', 'professional_ranking'] },
  { title: '个人履历', keys: ['curriculum_vitae'] },
  { title: '学生工作', keys: ['student_works'] },
  { title: '实习实践', keys: ['internship_experience'] },
  { title: '奖惩情况', keys: ['honors_awards', 'school_punishments'] },
  { title: '资格证书', keys: ['career_qualifications'] },
  { title: '学术成果', keys: ['paper_publications'] },
  { title: '爱好特长', keys: ['good_at'] },
  { title: '出国（境）经历', keys: ['overseas_experience'] },
  { title: '家庭情况', keys: ['family_members'] },
  { title: '其他情况', keys: ['other_statements'] },
  { title: '回避情况', keys: ['avoidance_situation'] },
  { title: '自我展示', keys: [] },
])

const messages_of = (entry) => (Array.isArray(entry) ? entry : [entry]).map((failure) => String(failure?.message ?? failure))

/**
 * One result per item: { title, ok, entries }, entries a list of message lists (one per
 * failing field, in the order of the item's keys and then of their errors).
 */
export function check_results(resume_errors, doc) {
  return CHECK_ITEMS.map(({ title, keys }) => {
    if (keys.length === 0) {
      const ok = life_photos_count(doc?.life_photos) === 0
      return { title, ok, entries: ok ? [] : [[NO_LIFE_PHOTO_TEXT]] }
    }
    const count = keys.reduce((sum, key) => sum + (Number(resume_errors?.[key]?.count) || 0), 0)
    const entries = keys.flatMap((key) => {
      const errors = resume_errors?.[key]?.errors
      return Array.isArray(errors) ? errors.map(messages_of) : []
    })
    return { title, ok: count === 0, entries }
  })
}
