// Helpers shared by the forms: the required rule and the numbered error list.

/** Present: a non-empty text, a non-zero number, true, any list or object (an empty list too). */
export function is_present(value) {
  if (value === undefined || value === null) return false
  if (value === '' || value === 0 || value === false) return false
  if (typeof value === 'number' && Number.isNaN(value)) return false
  return true
}

/** Field rule for the form validator: required mark, checked on input and blur. */
export function required_rule(label) {
  const message = `${label}为必填项`
  return {
    required: true,
    trigger: ['input', 'blur'],
    validator(_rule, value) {
      return is_present(value) ? true : new Error(message)
    },
  }
}

/** Numbers every failure across all fields: "1、message \n2、message \n". */
export function format_error_list(errors, separator = '\n') {
  if (!Array.isArray(errors) || errors.length === 0) return ''
  let text = ''
  let n = 0
  for (const failures of errors) {
    for (const failure of failures ?? []) {
      n += 1
      text += `${n}、${failure?.message ?? ''} ${separator}`
    }
  }
  return text
}

/**
 * Field rule from a function that answers the failure message ('' or null when the
 * value passes); it receives the value and the rule (rule.field is the field's path).
 */
export function message_rule(failure, { required = false, trigger = ['input', 'blur'] } = {}) {
  return {
    required,
    trigger,
    validator(rule, value) {
      const message = failure(value, rule)
      return message ? new Error(message) : true
    },
  }
}
