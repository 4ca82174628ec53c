// The web view's media engine cannot read the program's own URL scheme, only
// http(s), file, data and blob URLs. A blob URL of the same bytes plays.

/**
 * Turns a media URL into one the media engine can load.
 * @param {string} url the asset's URL as the bundler gives it
 * @param {{ protocol?: string, fetcher?: typeof fetch, create_url?: (b: Blob) => string }} [env]
 * @returns {Promise<string>} the URL itself on http(s), else a blob URL; rejects when the bytes can't be read
 */
export async function playable_media_url(url, env = {}) {
  const protocol = env.protocol ?? globalThis.location?.protocol
  if (protocol === 'http:' || protocol === 'https:') return url
  const fetcher = env.fetcher ?? globalThis.fetch
  const create_url = env.create_url ?? ((blob) => URL.createObjectURL(blob))
  const response = await fetcher(url)
  if (!response.ok) throw new Error(`media ${url}: status ${response.status}`)
  return create_url(await response.blob())
}

const kept = new Map()

/**
 * `playable_media_url`, made once for each URL and kept for the page's life (a failure is
 * tried again next time). A screen that shows often gets the same URL each time, so its media
 * element never has to be stopped or emptied when the screen goes: the web view's media engine
 * can lock up the page when a pipeline that is still starting is paused or loaded anew.
 * @param {string} url
 * @param {Parameters<typeof playable_media_url>[1]} [env]
 * @returns {Promise<string>}
 */
export function kept_playable_media_url(url, env) {
  if (!kept.has(url)) {
    const made = playable_media_url(url, env)
    kept.set(url, made)
    made.catch(() => kept.delete(url))
  }
  return kept.get(url)
}
