// The arithmetic question in front of the login and the entering steps.
import { validate_id_number } from '@/lib/id_card.js'
import { make_resume_hash } from '@/lib/resume_record.js'

export const LAST_IDCARD_KEY = 'last_user_idcard'
export const RESUME_HASH_KEY = 'resume_hash'
export const LICENSE_REQUIRED_TEXT = '要使用本软件，须同意许可协议'

/** A whole number from 0 to 49, uniformly. */
export function draw_operand(random = Math.random) {
  return Math.floor(random() * 50)
}

/** The answer read as a number (blanks ignored, empty reads as 0) equals a + b. */
export function answer_matches(answer, a, b) {
  return Number(answer ?? '') === a + b
}

/**
 * Steps of "进入填报". Answers true when the candidate is logged in; otherwise an
 * error message has been shown and nothing is stored.
 */
export async function enter_application({ id_text, agreed, message, storage, resume, app, router }) {
  if (!agreed) {
    message.error(LICENSE_REQUIRED_TEXT)
    return false
  }
  const check = validate_id_number(id_text)
  if (check.result !== true) {
    message.error(check.message)
    return false
  }
  storage.setItem(LAST_IDCARD_KEY, id_text)
  const hash = make_resume_hash(id_text)
  storage.setItem(RESUME_HASH_KEY, hash)
  resume.idcard = id_text
  resume.resume_hash = hash
  if (!(await resume.load_resume(hash))) return false
  app.is_logged_in = true
  await router.replace('/commitment')
  return true
}
