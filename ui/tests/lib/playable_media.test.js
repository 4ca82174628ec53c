import { describe, expect, it, vi } from 'vitest'
import { playable_media_url } from '@/lib/playable_media.js'

describe('playable_media_url', () => {
  it('keeps http and https URLs as they are', async () => {
    const fetcher = vi.fn()
    for (const protocol of ['http:', 'https:']) {
      expect(await playable_media_url('/assets/bg.mp4', { protocol, fetcher })).toBe('/assets/bg.mp4')
    }
    expect(fetcher).not.toHaveBeenCalled()
  })

  it("turns the program's own scheme into a blob URL of the same bytes", async () => {
    const blob = new Blob([new Uint8Array([0, 0, 0, 24])], { type: 'video/mp4' })
    const fetcher = vi.fn(async () => ({ ok: true, status: 200, blob: async () => blob }))
    const create_url = vi.fn(() => 'blob:quorvane://app/1234')
    const url = await playable_media_url('/assets/bg.mp4', { protocol: 'quorvane:', fetcher, create_url })
    expect(url).toBe('blob:quorvane://app/1234')
    expect(fetcher).toHaveBeenCalledWith('/assets/bg.mp4')
    expect(create_url).toHaveBeenCalledWith(blob)
  })

  it('rejects when the bytes cannot be read, so the still image stays', async () => {
    const fetcher = async () => ({ ok: false, status: 404, blob: async () => new Blob([]) })
    await expect(playable_media_url('/assets/bg.mp4', { protocol: 'quorvane:', fetcher })).rejects.toThrow('404')
  })
})

describe('kept_playable_media_url', () => {
  it('makes one URL for a source and gives it every time; a failure is tried again', async () => {
    const { kept_playable_media_url } = await import('@/lib/playable_media.js')
    let fail = true
    const blob = new Blob([new Uint8Array([1])])
    const fetcher = vi.fn(async () => (fail ? { ok: false, status: 500 } : { ok: true, status: 200, blob: async () => blob }))
    const create_url = vi.fn(() => 'blob:quorvane://app/kept')
    const env = { protocol: 'quorvane:', fetcher, create_url }
    await expect(kept_playable_media_url('/assets/kept.mp4', env)).rejects.toThrow('500')
    fail = false
    const urls = await Promise.all([kept_playable_media_url('/assets/kept.mp4', env), kept_playable_media_url('/assets/kept.mp4', env)])
    expect(urls).toEqual(['blob:quorvane://app/kept', 'blob:quorvane://app/kept'])
    expect(await kept_playable_media_url('/assets/kept.mp4', env)).toBe('blob:quorvane://app/kept')
    expect(fetcher).toHaveBeenCalledTimes(2)
    expect(create_url).toHaveBeenCalledTimes(1)
  })
})
