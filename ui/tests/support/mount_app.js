// Mounts the root component with a fresh store set and an in-memory router.
import { mount, flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'
import App from '@/App.vue'
import { create_app_router } from '@/router/index.js'
import { install_guards } from '@/router/guards.js'
import { useAppStore } from '@/stores/app.js'
import { useResumeStore } from '@/stores/resume.js'

export async function mount_app() {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = create_app_router(createMemoryHistory())
  const app = useAppStore()
  const resume = useResumeStore()
  install_guards(router, { app, resume })
  await router.push('/')
  const wrapper = mount(App, { global: { plugins: [pinia, router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, app, resume }
}

/** Types into a naive-ui input found by a selector inside wrapper. */
export async function type_into(wrapper, selector, text) {
  const input = wrapper.find(`${selector} input, ${selector} textarea, input${selector}, textarea${selector}`)
  await input.setValue(text)
  await flushPromises()
}

export { flushPromises }
