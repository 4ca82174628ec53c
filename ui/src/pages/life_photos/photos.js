// The life photos: how many, how large, removal, the check, and the preview's turn and flips.

export const LIFE_PHOTO_LIMIT = 3
export const MAX_LIFE_PHOTO_MB = 5
export const MAX_LIFE_PHOTO_BYTES = MAX_LIFE_PHOTO_MB * 1024 * 1024
export const LIFE_PHOTO_ACCEPT = '.jpg, .jpeg, .png, .gif, .bmp, .webp, .svg'

export const too_large = (size) => size > MAX_LIFE_PHOTO_BYTES

/** Removes the first photo whose data equals the address; answers whether one was removed. */
export function remove_first_equal(photos, data) {
  const at = photos.findIndex((photo) => photo?.data === data)
  if (at < 0) return false
  photos.splice(at, 1)
  return true
}

/** The section's error count: none with at least one photo, otherwise one. */
export function life_photos_count(photos) {
  return Array.isArray(photos) && photos.length > 0 ? 0 : 1
}

/**
 * The upload widget's list: one finished entry per stored photo, then the cards of the
 * `list` before that are still decoding (a card whose photo is now stored is not kept twice).
 */
export function file_list_of(photos, list = []) {
  const stored = (photos ?? []).map((photo, i) => ({
    // The stored identifier keeps the keys of two photos of one name apart.
    id: photo.id || `${photo.name}#${i}`,
    name: photo.name,
    status: 'finished',
    url: photo.data,
  }))
  const ids = new Set(stored.map((card) => card.id))
  return [...stored, ...list.filter((card) => card.status !== 'finished' && !ids.has(card.id))]
}

/** Whether the decoded picture of card `id` may be stored: its card is still listed and there is room. */
export function may_store(photos, list, id) {
  return list.some((card) => card.id === id) && photos.length < LIFE_PHOTO_LIMIT
}

export const PREVIEW_START = Object.freeze({ angle: 0, flip_x: 1, flip_y: 1, scale: 1 })

/** The scale that keeps a picture of width w and height h inside its box when turned by degrees. */
export function turned_scale(w, h, degrees) {
  const a = (degrees * Math.PI) / 180
  return Math.min(Math.abs(w * Math.cos(a) + h * Math.sin(a)) / w, Math.abs(w * Math.sin(a) + h * Math.cos(a)) / h)
}

/** The setting after one of the five buttons, for a picture shown w × h. */
export function preview_press(state, action, w, h) {
  const next = { ...state }
  switch (action) {
    case 'reset':
      return { ...PREVIEW_START }
    case 'left':
      next.angle -= 90
      next.scale = turned_scale(w, h, next.angle)
      return next
    case 'right':
      next.angle += 90
      next.scale = turned_scale(w, h, next.angle)
      return next
    case 'flip_vertical':
      next.flip_y *= -1
      return next
    case 'flip_horizontal':
      next.flip_x *= -1
      return next
    default:
      return next
  }
}

/** The CSS transform of a setting. */
export function preview_transform(state) {
  return `rotate(${state.angle}deg) scale(${state.scale * state.flip_x}, ${state.scale * state.flip_y})`
}
