// The check page's timeline: which error keys each item reads, and what it shows.
import { life_photos_count } from '@/pages/life_photos/photos.js'
import { PAGES } from '@/router/sections.js'

export const NO_ERRORS_TEXT = '无错误'
export const NO_LIFE_PHOTO_TEXT = '没有上传生活照'

/**
 * Items in timeline order, one per page: the keys whose errors it lists; an item without
 * keys (the last) counts the life photos of the document instead.
 */
export const CHECK_ITEMS = Object.freeze(PAGES.map((page) => ({ title: page.title, keys: page.listed ?? page.keys })))

const messages_of = (entry) => (Array.isArray(entry) ? entry : [entry]).map((failure) => String(failure?.message ?? failure))

/**
 * One result per item: { title, ok, entries }, entries a list of message lists (one per
 * failing field, in the order of the item's keys and then of their errors).
 */
export function check_results(resume_errors, doc) {
  return CHECK_ITEMS.map(({ title, keys }) => {
    if (keys.length === 0) {
      const ok = life_photos_count(doc?.life_photos) === 0
      return { title, ok, entries: ok ? [] : [[NO_LIFE_PHOTO_TEXT]] }
    }
    const count = keys.reduce((sum, key) => sum + (Number(resume_errors?.[key]?.count) || 0), 0)
    const entries = keys.flatMap((key) => {
      const errors = resume_errors?.[key]?.errors
      return Array.isArray(errors) ? errors.map(messages_of) : []
    })
    return { title, ok: count === 0, entries }
  })
}
