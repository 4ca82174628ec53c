// Navigation guards and after-navigation effects, as plain functions of what they need.

export const COMMITMENT_GATED = Object.freeze(['/resume_info', '/request_number', '/resume_check', '/resume_submit'])
export const SAVING_ORIGINS = Object.freeze(['/commitment', '/resume_info'])

export const COMMITMENT_MISSING_TEXT = '请先按要求填写本人承诺，并确认承诺'
export const RESUME_ERRORS_TEXT = '写的简历信息中仍然还有错误，请检查核对按要求填写简历信息'

const starts_with_any = (p, prefixes) => prefixes.some((prefix) => p.startsWith(prefix))

/**
 * Decides one navigation. Answers { allow, refusal, save }: a refusal carries the
 * error dialog's text; save says whether to start save_resume (not waited for).
 */
export function decide_navigation(to_path, from_path, { commitment_errors, total_errors }) {
  if (starts_with_any(to_path, COMMITMENT_GATED) && commitment_errors !== 0) {
    return { allow: false, refusal: COMMITMENT_MISSING_TEXT, save: false }
  }
  if (to_path.startsWith('/resume_submit') && total_errors !== 0) {
    return { allow: false, refusal: RESUME_ERRORS_TEXT, save: false }
  }
  return { allow: true, refusal: '', save: starts_with_any(from_path ?? '', SAVING_ORIGINS) }
}

/** Installs the guard and the after-navigation effects on a router. */
export function install_guards(router, { app, resume }) {
  router.beforeEach((to, from) => {
    const decision = decide_navigation(to.path, from.path, {
      commitment_errors: resume.resume_errors.personal_commitment.count,
      total_errors: resume.total_resume_error_count,
    })
    if (!decision.allow) {
      app.dialog?.error({ title: '错误', content: decision.refusal, positiveText: '知道了' })
      return false
    }
    if (decision.save) resume.save_resume()
    return true
  })

  router.afterEach((_to, _from, failure) => {
    if (!failure) {
      const content = document.getElementById('main-content')
      if (content) content.scrollTop = 0
    }
    // The window's timer, on the document it was set for: a navigation that ends while
    // a test's window closes still starts one, which then runs without a global document.
    const page = window.document
    window.setTimeout(() => {
      for (const input of page.querySelectorAll('input')) input.setAttribute('autocomplete', 'new-password')
    }, 1000)
  })
}
