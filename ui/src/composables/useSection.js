// One section page's binding to its section of the live record: the check that keeps
// the section's errors in the resume store, the form generation, the row operations
// and the have_this switch. The frame's components find it through inject.
import { inject, onBeforeUnmount, onMounted, provide, ref, unref, watch } from 'vue'
import { useAppStore } from '@/stores/app.js'
import { useResumeStore } from '@/stores/resume.js'
import { new_resume_doc } from '@/lib/resume_record.js'
import { error_key_of, in_page_order, section_errors } from '@/lib/section_errors.js'

export const SECTION_FRAME = Symbol('section frame')

/** Delay of the check after a row operation or turning have_this off. */
export const ROW_CHECK_DELAY = 50

const is_object = (value) => value !== null && typeof value === 'object'

// Checks of every section that are scheduled or running: a test awaits their end
// (section_checks_settled) instead of guessing how long a timer takes.
let checks_pending = 0
const on_settled = []

/** Counts one check until the returned release is called (once; later calls do nothing). */
function hold_check() {
  checks_pending += 1
  let held = true
  return () => {
    if (!held) return
    held = false
    checks_pending -= 1
    if (checks_pending === 0) for (const resolve of on_settled.splice(0)) resolve()
  }
}

/** Resolves once no section's check is scheduled or running. */
export function section_checks_settled() {
  return checks_pending === 0 ? Promise.resolve() : new Promise((resolve) => on_settled.push(resolve))
}

/** The form's failure lists, or [] when every shown field passes. */
function validate_form(form) {
  return new Promise((resolve) => {
    // The promise rejects on failures; the callback already has them.
    form.validate((failures) => resolve(failures ?? [])).catch(() => {})
  })
}

/** Paths of the frame's form items in document order (they carry data-path). */
function paths_on_page(form) {
  const root = form?.$el
  if (!root?.querySelectorAll) return []
  return [...root.querySelectorAll('[data-path]')].map((el) => el.getAttribute('data-path'))
}

/**
 * Binds the page to resume_doc[key] and gives it the frame's operations.
 *
 * options:
 *   new_row(section, doc)  the row that add_row appends (row sections only)
 *   change_delay           ms from a change of the section to its check; 0: right after the change
 *   mount_delay            ms from mounting to the first check; 0: when mounted
 *   check(frame)           a check of the page's own in place of validating the form (it
 *                          writes resume_errors itself); the frame still decides when it runs
 *   off_check_delay        ms from turning have_this off to a check of its own; null: none
 *                          beyond the check that the change of rows starts
 *   min_rows               rows the section holds whenever the page opens: add_row makes the missing ones
 */
export function useSection(key, options = {}) {
  const { new_row, change_delay = 0, mount_delay = 0, check, off_check_delay = ROW_CHECK_DELAY, min_rows = 0 } = options
  const resume = useResumeStore()

  // A record from another version may lack the document, the section or its rows:
  // they start as a new record's.
  if (!is_object(resume.resume_item.resume_doc)) resume.resume_item.resume_doc = {}
  const doc = resume.resume_item.resume_doc
  if (!is_object(doc[key])) doc[key] = new_resume_doc()[key] ?? {}
  const section = doc[key]
  if (new_row && !Array.isArray(section.rows)) section.rows = []

  const error_key = error_key_of(key)
  const form_ref = ref(null)
  const generation = ref(0)
  let mounted = false

  /** Validates every shown field and writes the section's errors; nothing once the page is left. */
  async function check_resume() {
    if (!mounted) return
    const release = hold_check()
    try {
      if (check) {
        await check(frame)
        return
      }
      const form = form_ref.value
      if (!form) return
      const failures = await validate_form(form)
      resume.resume_errors[error_key] = section_errors(in_page_order(failures, paths_on_page(form)))
    } finally {
      release()
    }
  }

  /** Validates for the feedback lines only. */
  async function validate() {
    const form = form_ref.value
    if (mounted && form) await validate_form(form)
  }

  /** A check after `ms`; the window's timer, so it ends with the window. */
  function check_later(ms) {
    const release = hold_check()
    window.setTimeout(() => {
      // The check holds from its start, so the count does not drop to none in between.
      const checked = check_resume()
      release()
      return checked
    }, ms)
  }

  /** Discards the form and builds it anew: every field's feedback starts afresh. */
  function advance_generation() {
    generation.value += 1
  }

  function add_row() {
    section.rows.push(new_row(section, doc))
    advance_generation()
    check_later(ROW_CHECK_DELAY)
  }

  function swap_rows(i, j) {
    const rows = section.rows
    rows.splice(i, 2, rows[j], rows[i])
  }

  function move_row_up(i) {
    if (!(i > 0 && i < section.rows.length)) return
    swap_rows(i - 1, i)
    advance_generation()
    check_later(ROW_CHECK_DELAY)
  }

  function move_row_down(i) {
    if (!(i >= 0 && i < section.rows.length - 1)) return
    swap_rows(i, i + 1)
    advance_generation()
    check_later(ROW_CHECK_DELAY)
  }

  /** Deletes at once; later rows move up one place. The form stays. */
  function remove_row(i) {
    if (!(i >= 0 && i < section.rows.length)) return
    section.rows.splice(i, 1)
    check_later(ROW_CHECK_DELAY)
  }

  function set_have_this(on) {
    section.have_this = on
    if (on) {
      if (!section.rows?.length) add_row()
    } else {
      section.rows = []
      if (off_check_delay !== null) check_later(off_check_delay)
    }
  }

  // After the step that changed the section, once, when the page shows the change:
  // fields that the change shows or hides are then in the form or gone from it.
  watch(
    section,
    () => {
      if (change_delay > 0) check_later(change_delay)
      else check_resume()
    },
    { deep: true, flush: 'post' },
  )
  while (section.rows?.length < min_rows) add_row()

  onMounted(() => {
    mounted = true
    if (mount_delay > 0) check_later(mount_delay)
    else check_resume()
  })
  onBeforeUnmount(() => {
    mounted = false
  })

  const frame = {
    key,
    error_key,
    resume,
    doc,
    section,
    form_ref,
    generation,
    check_resume,
    validate,
    check_later,
    advance_generation,
    add_row,
    move_row_up,
    move_row_down,
    remove_row,
    set_have_this,
  }
  provide(SECTION_FRAME, frame)
  return frame
}

/** The frame of the nearest section component above. */
export function useSectionFrame() {
  const frame = inject(SECTION_FRAME, null)
  if (!frame) throw new Error('a section component must call useSection first')
  return frame
}

/** check_resume of a page hosting two sections: each section component's (or ref's), in order. */
export async function check_sections(...components) {
  for (const component of components) await unref(component)?.check_resume()
}

/** The save button: save_resume, then its message. */
export async function save_with_message(resume = useResumeStore(), app = useAppStore()) {
  const hash = await resume.save_resume()
  if (hash) app.message?.success('简历信息已保存', { duration: 1000 })
  else app.message?.error('简历保存失败', { duration: 5000 })
  return hash
}
