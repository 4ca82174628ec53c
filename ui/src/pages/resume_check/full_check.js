// The full check's components, in the order they are mounted and checked (each one's place
// is in the table of pages), and where each one lives: the commitment, a section page's own
// component (found as the router finds it), or a component inside a page's folder.
import Commitment from '@/pages/commitment/index.vue'
import { option_lists_ready } from '@/data/option_lists.js'
import { section_page_module } from '@/router/index.js'
import { PAGES, SECTIONS } from '@/router/sections.js'

// The table's inner components (a glob is written out in full).
const inner_modules = import.meta.glob('../basic_info/ProfessionalRanking.vue')

/** { name, page (its row of the table), file (the module of an inner component) } in mounting order. */
const COMPONENTS = PAGES.flatMap((page) => [
  { name: page.page, page, place: page.check },
  ...Object.entries(page.inner ?? {}).map(([name, place]) => ({ name, page, place, file: `../${page.path}/${name}.vue` })),
]).sort((a, b) => a.place - b.place)

/** Component names in mounting order; GoodBad and OutboundInfo check both of their sections. */
export const FULL_CHECK_ORDER = Object.freeze(COMPONENTS.map((entry) => entry.name))

/** The loader of a named component, or undefined where there is none. */
export function component_loader(name, { pages = section_page_module, inner = inner_modules } = {}) {
  const entry = COMPONENTS.find((component) => component.name === name)
  if (!entry) return undefined
  if (entry.file) return inner[entry.file]
  if (!SECTIONS.includes(entry.page)) return () => Promise.resolve({ default: Commitment })
  return pages(entry.page.path)
}

/**
 * Loads the components after the option lists (as the router loads a page):
 * [{ name, component }] in mounting order. A component that cannot be found fails it.
 */
export async function load_full_check(options = {}) {
  const { ready = option_lists_ready, order = FULL_CHECK_ORDER } = options
  await ready
  const loads = order.map((name) => {
    const load = component_loader(name, options)
    if (!load) throw new Error(`the full check finds no component ${name}`)
    return load
  })
  const modules = await Promise.all(loads.map((load) => load()))
  return order.map((name, i) => ({ name, component: modules[i].default }))
}
