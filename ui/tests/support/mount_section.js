// Mounts one section component on a logged-in candidate's new record, with a router
// that accepts every path and a recording message service.
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { onTestFinished, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import SectionWidget from '@/components/section/SectionWidget.js'
import { section_checks_settled } from '@/composables/useSection.js'
import { copy_resume_record, new_resume_record } from '@/lib/resume_record.js'
import { useAppStore } from '@/stores/app.js'
import { useResumeStore } from '@/stores/resume.js'

export const HASH = '0123456789abcdef0123456789abcdef'

/**
 * Waits until every check the section frames have scheduled or started has run, however
 * late a loaded machine fires their timers, and the page shows what they wrote.
 */
export async function checks_done() {
  await flushPromises()
  await section_checks_settled()
  await flushPromises()
}

/**
 * From here on the page's timers wait for the test, for a claim about when a check comes
 * (not at once, once more later, only after the page was left) that a loaded machine's
 * clock must not decide. The answer later(ms) moves the clock on by ms, firing what falls
 * due, or later() fires every timer set so far; then it waits for the checks that starts.
 * `also` names more to fake, e.g. 'Date'; the clock keeps the time it has.
 */
export function hold_timers(...also) {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', ...also], now: Date.now() })
  onTestFinished(release_timers)
  return async function later(ms) {
    if (ms === undefined) vi.runOnlyPendingTimers()
    else vi.advanceTimersByTime(ms)
    await checks_done()
  }
}

/** Real timers again; what the held clock still has runs first, so that no check stays pending. */
export function release_timers() {
  if (!vi.isFakeTimers()) return
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
}

/** prepare(doc) edits the new record's document before the component is created. */
export async function mount_section(component, { prepare, at = '/resume_info/here' } = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:rest(.*)*', component: { render: () => null } }],
  })
  const resume = useResumeStore()
  const app = useAppStore()
  resume.resume_hash = HASH
  copy_resume_record(new_resume_record(HASH), resume.resume_item)
  app.message = { success: vi.fn(), error: vi.fn(), info: vi.fn() }
  prepare?.(resume.resume_item.resume_doc)
  await router.push(at)
  const wrapper = mount(component, { global: { plugins: [pinia, router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, resume, app, router }
}

/**
 * Works the nth widget of a field (its path) as a user's choice or typing would: the
 * widget's update event, so the frame stores the value and runs the field's handler.
 */
export async function set_field(wrapper, path, value, nth = 0) {
  const widgets = wrapper
    .findAllComponents(SectionWidget)
    .filter((w) => w.element.closest?.('[data-path]')?.getAttribute('data-path') === path)
  const widget = widgets[nth]
  if (!widget) throw new Error(`no widget ${nth} in ${path}`)
  const props = widget.vm.$.subTree.props
  const update = props['onUpdate:value'] ?? props['onUpdate:checked']
  update(value)
  await flushPromises()
}

/** The feedback lines under the form item of a path. */
export function feedback(wrapper, path) {
  const item = wrapper.find(`[data-path="${path}"]`)
  if (!item.exists()) return null
  return item.findAll('.n-form-item-feedback__line').map((line) => line.text())
}

/** Where the footer's "上一页" and then its "下一页" lead: the two routes. */
export async function footer_routes(wrapper, router) {
  const routes = []
  for (const button of ['previous-page', 'next-page']) {
    await wrapper.find(`[data-test="${button}"]`).trigger('click')
    await flushPromises()
    routes.push(router.currentRoute.value.path)
  }
  return routes
}

export { flushPromises }
