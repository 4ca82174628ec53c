// The full check's section components, in the order they are mounted and checked, and
// where each one lives: a section page's own component (found as the router finds it),
// or a component inside a page's folder. A page that does not exist yet is left out.
import Commitment from '@/pages/commitment/index.vue'
import { option_lists_ready } from '@/data/option_lists.js'
import { section_page_module } from '@/router/index.js'
import { SECTIONS } from '@/router/sections.js'

const inner_modules = import.meta.glob('../basic_info/ProfessionalRanking.vue')

/** Component names in mounting order; GoodBad and OutboundInfo check both of their sections. */
export const FULL_CHECK_ORDER = Object.freeze([
  'Commitment',
  'BasicInfo',
  'CurriculumVitae',
  'StudentWorks',
  'InternshipExperience',
  'GoodBad',
  'CareerQualifications',
  'GoodAt',
  'OutboundInfo',
  'FamilyMembers',
  'OtherStatements',
  'ProfessionalRanking',
  'AvoidanceSituation',
  'LifePhotos',
  'PaperPublications',
])

const page_path = (name) => SECTIONS.find((section) => section.page === name)?.path

/** The loader of a named component, or undefined while it does not exist. */
export function component_loader(name, { pages = section_page_module, inner = inner_modules } = {}) {
  if (name === 'Commitment') return () => Promise.resolve({ default: Commitment })
  if (name === 'ProfessionalRanking') return inner['../basic_info/ProfessionalRanking.vue']
  const path = page_path(name)
  return path ? pages(path) : undefined
}

/**
 * Loads the components that exist, after the option lists (as the router loads a page):
 * [{ name, component }] in mounting order.
 */
export async function load_full_check(options = {}) {
  const { ready = option_lists_ready, order = FULL_CHECK_ORDER } = options
  await ready
  const present = order.map((name) => ({ name, load: component_loader(name, options) })).filter((e) => e.load)
  const modules = await Promise.all(present.map((entry) => entry.load()))
  return present.map((entry, i) => ({ name: entry.name, component: modules[i].default }))
}
