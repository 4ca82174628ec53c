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
