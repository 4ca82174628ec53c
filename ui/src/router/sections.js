// The thirteen section pages under /resume_info, in menu order, with their badge keys.
export const SECTIONS = Object.freeze([
  { path: 'basic_info', title: '基本信息', page: 'BasicInfo', badge: ['basic_info', 'professional_ranking'] },
  { path: 'curriculum_vitae', title: '个人履历', page: 'CurriculumVitae', badge: ['curriculum_vitae'] },
  { path: 'student_works', title: '学生工作', page: 'StudentWorks', badge: ['student_works'] },
  { path: 'internship_experience', title: '实习实践', page: 'InternshipExperience', badge: ['internship_experience'] },
  { path: 'good_bad', title: '奖惩情况', page: 'GoodBad', badge: ['honors_awards', 'school_punishments'] },
  { path: 'career_qualifications', title: '资格证书', page: 'CareerQualifications', badge: ['career_qualifications'] },
  { path: 'paper_publications', title: '学术成果', page: 'PaperPublications', badge: ['paper_publications'] },
  { path: 'good_at', title: '爱好特长', page: 'GoodAt', badge: ['good_at'] },
  { path: 'outbound_info', title: '出国（境）经历', page: 'OutboundInfo', badge: ['issued_passports', 'overseas_experience'] },
  { path: 'family_members', title: '家庭情况', page: 'FamilyMembers', badge: ['family_members'] },
  { path: 'other_statements', title: '其他情况', page: 'OtherStatements', badge: ['other_statements'] },
  { path: 'avoidance_situation', title: '回避情况', page: 'AvoidanceSituation', badge: ['avoidance_situation'] },
  { path: 'life_photos', title: '自我展示', page: 'LifePhotos', badge: ['life_photos'] },
])

/** Sum of the counts a section's badge shows. */
export function badge_value(section, resume_errors) {
  return section.badge.reduce((sum, key) => sum + (Number(resume_errors?.[key]?.count) || 0), 0)
}

/**
 * The previous and next section page of a page (route names under /resume_info/):
 * null before the first page and after the last, whose next step is /request_number.
 */
export function neighbour_pages(path) {
  const at = SECTIONS.findIndex((section) => section.path === path)
  if (at < 0) return { previous: null, next: null }
  return {
    previous: at > 0 ? SECTIONS[at - 1].path : null,
    next: at < SECTIONS.length - 1 ? SECTIONS[at + 1].path : null,
  }
}
