import { createRouter, createWebHashHistory } from 'vue-router'
import { SECTIONS } from '@/router/sections.js'

// Every page loads on first use, so that the start-up script holds only the login screen.
const Home = () => import('@/pages/home/index.vue')
const Commitment = () => import('@/pages/commitment/index.vue')
const ResumeInfo = () => import('@/pages/resume_info/index.vue')
const RequestNumber = () => import('@/pages/request_number/index.vue')
const ResumeCheck = () => import('@/pages/resume_check/index.vue')
const ResumeSubmit = () => import('@/pages/resume_submit/index.vue')

/** Resolves once the option lists are complete (loading them on the first call). */
export const option_lists_loaded = () => import('@/data/option_lists.js').then((m) => m.option_lists_ready)

// A section page is src/pages/<its path>/index.vue; it loads on first use, after the
// option lists are complete. (The login screen is in the start-up script.)
const page_modules = import.meta.glob(['../pages/*/index.vue', '!../pages/login/index.vue'])

/** The loader of a section page's own component, or undefined where there is none. */
export function section_page_module(path, modules = page_modules) {
  return modules[`../pages/${path}/index.vue`]
}

export function section_page(path, modules = page_modules, ready = option_lists_loaded) {
  const load = section_page_module(path, modules)
  if (!load) throw new Error(`no section page ${path}`)
  return () => ready().then(load)
}

export const routes = [
  { path: '/', name: 'index', component: Home },
  { path: '/commitment', name: 'commitment', component: Commitment },
  {
    path: '/resume_info',
    name: 'resume_info',
    component: ResumeInfo,
    redirect: '/resume_info/basic_info',
    children: SECTIONS.map((section) => ({ path: section.path, component: section_page(section.path) })),
  },
  { path: '/request_number', name: 'request_number', component: RequestNumber },
  { path: '/resume_check', name: 'resume_check', component: ResumeCheck },
  { path: '/resume_submit', name: 'resume_submit', component: ResumeSubmit },
  { path: '/recruiter', name: 'recruiter', component: () => import('@/pages/recruiter/index.vue') },
]

export function create_app_router(history = createWebHashHistory()) {
  return createRouter({ history, routes })
}
