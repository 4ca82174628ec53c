import { createRouter, createWebHashHistory } from 'vue-router'
import Home from '@/pages/home/index.vue'
import Commitment from '@/pages/commitment/index.vue'
import ResumeInfo from '@/pages/resume_info/index.vue'
import RequestNumber from '@/pages/request_number/index.vue'
import ResumeCheck from '@/pages/resume_check/index.vue'
import ResumeSubmit from '@/pages/resume_submit/index.vue'
import { SECTIONS } from '@/router/sections.js'
import { option_lists_ready } from '@/data/option_lists.js'

// A section page is src/pages/<its path>/index.vue once it exists, the placeholder
// until then; it loads on first use, after the option lists are complete.
// (The other pages are imported above, or on first use like the staff page.)
const page_modules = import.meta.glob([
  '../pages/*/index.vue',
  '!../pages/{home,commitment,resume_info,request_number,resume_check,resume_submit,recruiter,later,login,license}/index.vue',
])
const later_section = () => import('@/pages/later/index.vue')

/** The loader of a section page's own component, or undefined while the page does not exist. */
export function section_page_module(path, modules = page_modules) {
  return modules[`../pages/${path}/index.vue`]
}

export function section_page(path, modules = page_modules, ready = option_lists_ready) {
  const load = section_page_module(path, modules) ?? later_section
  return () => Promise.resolve(ready).then(load)
}

export const routes = [
  { path: '/', name: 'index', component: Home },
  { path: '/commitment', name: 'commitment', component: Commitment },
  {
    path: '/resume_info',
    name: 'resume_info',
    component: ResumeInfo,
    redirect: '/resume_info/basic_info',
    children: SECTIONS.map((section) => ({
      path: section.path,
      component: section_page(section.path),
      meta: { title: section.title, page: section.page },
    })),
  },
  { path: '/request_number', name: 'request_number', component: RequestNumber },
  { path: '/resume_check', name: 'resume_check', component: ResumeCheck },
  { path: '/resume_submit', name: 'resume_submit', component: ResumeSubmit },
  { path: '/recruiter', name: 'recruiter', component: () => import('@/pages/recruiter/index.vue') },
]

export function create_app_router(history = createWebHashHistory()) {
  return createRouter({ history, routes })
}
