// The pages that check a part of the record, in the order of the check page's timeline:
// the commitment, then the thirteen section pages under /resume_info in menu order. The
// routes, the side menu, the check page's timeline and its full check, and the keys of
// resume_errors are all made from this table.
//
//   path    the page's folder under src/pages/; a section page's route under /resume_info/
//   title   the side menu's link and the check page's item
//   page    the page's component
//   keys    the error keys that its checks write; the side menu's badge adds their counts
//   listed  the keys whose errors the check page lists, where these are not `keys` (none:
//           the item counts the life photos of the document instead)
//   check   the place in the full check, which mounts and checks the components in that order
//   inner   components of the page's folder that the full check mounts by themselves: { name: place }
const COMMITMENT = { path: 'commitment', title: '本人承诺', page: 'Commitment', keys: ['personal_commitment'], check: 1 }

/** The thirteen section pages under /resume_info, in menu order. */
export const SECTIONS = Object.freeze([
  {
    path: 'basic_info',
    title: '基本信息',
    page: 'BasicInfo',
    keys: ['basic_info', 'professional_ranking'],
    check: 2,
    inner: { ProfessionalRanking: 12 },
  },
  { path: 'curriculum_vitae', title: '个人履历', page: 'CurriculumVitae', keys: ['curriculum_vitae'], check: 3 },
  { path: 'student_works', title: '学生工作', page: 'StudentWorks', keys: ['student_works'], check: 4 },
  { path: 'internship_experience', title: '实习实践', page: 'InternshipExperience', keys: ['internship_experience'], check: 5 },
  { path: 'good_bad', title: '奖惩情况', page: 'GoodBad', keys: ['honors_awards', 'school_punishments'], check: 6 },
  { path: 'career_qualifications', title: '资格证书', page: 'CareerQualifications', keys: ['career_qualifications'], check: 7 },
  { path: 'paper_publications', title: '学术成果', page: 'PaperPublications', keys: ['paper_publications'], check: 15 },
  { path: 'good_at', title: '爱好特长', page: 'GoodAt', keys: ['good_at'], check: 8 },
  {
    path: 'outbound_info',
    title: '出国（境）经历',
    page: 'OutboundInfo',
    keys: ['issued_passports', 'overseas_experience'],
    listed: ['overseas_experience'],
    check: 9,
  },
  { path: 'family_members', title: '家庭情况', page: 'FamilyMembers', keys: ['family_members'], check: 10 },
  { path: 'other_statements', title: '其他情况', page: 'OtherStatements', keys: ['other_statements'], check: 11 },
  { path: 'avoidance_situation', title: '回避情况', page: 'AvoidanceSituation', keys: ['avoidance_situation'], check: 13 },
  { path: 'life_photos', title: '自我展示', page: 'LifePhotos', keys: ['life_photos'], listed: [], check: 14 },
])

export const PAGES = Object.freeze([COMMITMENT, ...SECTIONS])

/** Sum of the counts a section's badge shows. */
export function badge_value(section, resume_errors) {
  return section.keys.reduce((sum, key) => sum + (Number(resume_errors?.[key]?.count) || 0), 0)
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
