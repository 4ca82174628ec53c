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
