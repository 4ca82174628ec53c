// The request for a registration number, and the throttle of the apply button.
import { http } from '@shell'
import { registrar_url, service_headers } from '@/lib/service_requests.js'

export const REQUEST_TIMEOUT_SECONDS = 10
export const CLICK_INTERVAL_MS = 3000

/**
 * Asks the registration service for a number. Answers the reply's `data` when the
 * service said "ok" and gave a number as a non-empty text; otherwise nothing, with the
 * reason on the console only.
 */
export async function get_registration_id(hash) {
  if (!hash) return undefined
  try {
    const url = registrar_url()
    const headers = await service_headers(hash)
    const response = await http.fetch(url, {
      method: 'GET',
      headers,
      timeout: REQUEST_TIMEOUT_SECONDS,
      responseType: 'text',
    })
    if (response.status !== 200) {
      console.log(`request failed: ${response.status}`)
      return undefined
    }
    const reply = JSON.parse(response.data)
    if (reply?.ret !== 'ok') return undefined
    // Without a usable number "ok" is no success: nothing would be stored but undefined.
    const number = reply.data?.registration_number
    if (typeof number !== 'string' || number === '') {
      console.error('registration reply without a registration number', reply)
      return undefined
    }
    return reply.data
  } catch (error) {
    console.error(error)
    return undefined
  }
}

// Open for the whole program, not per page: leaving the page and coming back while a
// request runs must not let a second one start (the slower answer would win).
let request_open = false

/**
 * The apply button's guard: a click counts only 3000 ms after the last one that
 * counted on this page, and only while no request is open anywhere.
 */
export function make_click_gate(now = () => Date.now()) {
  let last_accepted = 0
  return {
    /** 'throttled', 'busy' or 'accepted'; an accepted click opens the request. */
    try_open() {
      const time = now()
      if (time - last_accepted < CLICK_INTERVAL_MS) return 'throttled'
      if (request_open) return 'busy'
      last_accepted = time
      request_open = true
      return 'accepted'
    },
    close() {
      request_open = false
    },
    get open() {
      return request_open
    },
  }
}
