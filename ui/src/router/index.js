import { createRouter, createWebHashHistory } from 'vue-router'
import Home from '@/pages/home/index.vue'
import Commitment from '@/pages/commitment/index.vue'
import ResumeInfo from '@/pages/resume_info/index.vue'
import RequestNumber from '@/pages/request_number/index.vue'
import ResumeCheck from '@/pages/resume_check/index.vue'
import ResumeSubmit from '@/pages/resume_submit/index.vue'
import { SECTIONS } from '@/router/sections.js'
import { option_lists_ready } from '@/data/option_lists.js'

// Section pages load on first use, once the option lists they bind are complete;
// each later gets its own page module.
const later_section = () => option_lists_ready.then(() => import('@/pages/later/index.vue'))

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
      component: later_section,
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
