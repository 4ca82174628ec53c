// Reading, decoding and re-encoding the candidate's pictures on a drawing surface.

export const ID_PHOTO_WIDTH = 295
export const ID_PHOTO_HEIGHT = 413
export const ID_PHOTO_QUALITY = 0.8
export const LIFE_PHOTO_QUALITY = 0.7

export const NO_SURFACE = 'Failed to get canvas context'

/** The file's bytes as a data URL. */
export function read_data_url(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(String(reader.result ?? ''))
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read the file'))
    reader.readAsDataURL(file)
  })
}

/** A data URL whose media type the browser took for a picture. */
export function is_image_data_url(text) {
  return typeof text === 'string' && text.startsWith('data:image/')
}

/** The decoded picture; rejects when the bytes are no picture the browser can draw. */
export function load_picture(url) {
  return new Promise((resolve, reject) => {
    const picture = new Image()
    picture.onload = () => {
      // decode() finishes the work off the script thread before the picture is drawn.
      const decoded = typeof picture.decode === 'function' ? picture.decode() : Promise.resolve()
      decoded.then(
        () => (picture.naturalWidth > 0 ? resolve(picture) : reject(new Error('Failed to load the image'))),
        () => reject(new Error('Failed to load the image')),
      )
    }
    picture.onerror = () => reject(new Error('Failed to load the image'))
    picture.src = url
  })
}

/** A surface of width × height with the picture stretched over all of it. */
export function draw_surface(picture, width, height) {
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const context = canvas.getContext('2d')
  if (!context) throw new Error(NO_SURFACE)
  context.drawImage(picture, 0, 0, width, height)
  return { canvas, context }
}

/** A JPEG data URL of the surface; a surface that gives none counts as having none. */
export function encode_jpeg(canvas, quality) {
  const url = canvas.toDataURL('image/jpeg', quality)
  if (!url.startsWith('data:image/jpeg')) throw new Error(NO_SURFACE)
  return url
}

/**
 * Pixels of an RGBA buffer on a blue or white ground: blue (visible, blue above red
 * and green) or white (visible, all three channels above 200); each pixel counts once.
 */
export function count_background_pixels(rgba) {
  let count = 0
  for (let i = 0; i < rgba.length; i += 4) {
    const r = rgba[i]
    const g = rgba[i + 1]
    const b = rgba[i + 2]
    if (rgba[i + 3] === 0) continue
    if ((b > r && b > g) || (r > 200 && g > 200 && b > 200)) count += 1
  }
  return count
}

/** More than half of the pixels on the ground. */
export function background_acceptable(rgba) {
  return count_background_pixels(rgba) * 2 > rgba.length / 4
}

/**
 * Runs work(url) with a blob URL of the file: the picture decodes from the bytes, so a
 * large file's data URL is never parsed on the script thread.
 */
export async function with_file_url(file, work) {
  const url = URL.createObjectURL(file)
  try {
    return await work(url)
  } finally {
    URL.revokeObjectURL(url)
  }
}

/** The ID photo: the picture stretched to 295 × 413, JPEG at 0.8, and its ground verdict. */
export async function make_id_photo(url) {
  const picture = await load_picture(url)
  const { canvas, context } = draw_surface(picture, ID_PHOTO_WIDTH, ID_PHOTO_HEIGHT)
  const data = encode_jpeg(canvas, ID_PHOTO_QUALITY)
  const pixels = context.getImageData(0, 0, ID_PHOTO_WIDTH, ID_PHOTO_HEIGHT).data
  return { data, background_ok: background_acceptable(pixels) }
}

/** A life photo: JPEG at 0.7 at the picture's own size. */
export async function make_life_photo(url) {
  const picture = await load_picture(url)
  const { canvas } = draw_surface(picture, picture.naturalWidth, picture.naturalHeight)
  return encode_jpeg(canvas, LIFE_PHOTO_QUALITY)
}
