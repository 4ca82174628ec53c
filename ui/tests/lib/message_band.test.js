// The message service's limit: a message beyond it closes the oldest one still shown.
import { describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { MESSAGE_LIMIT, limit_messages } from '@/lib/message_band.js'

/** A message service that records what it was asked; destroying a message starts its leave. */
function fake_service() {
  const made = []
  const make = (type) => (content, options) => {
    const message = { type, content, options, destroy: vi.fn(() => options.onLeave()) }
    made.push(message)
    return message
  }
  return { made, info: make('info'), success: make('success'), warning: make('warning'), error: make('error'),
    loading: make('loading'), destroyAll: vi.fn() }
}

describe('limit_messages', () => {
  it('closes the oldest message when one more than the limit is shown', () => {
    const service = fake_service()
    const message = limit_messages(service)
    expect(MESSAGE_LIMIT).toBe(3)
    message.info('开始保存简历信息', { duration: 3000 })
    message.info('开始保存简历信息', { duration: 3000 })
    message.success('简历信息已保存', { duration: 1000 })
    expect(service.made.map((m) => m.destroy.mock.calls.length)).toEqual([0, 0, 0])
    const fourth = message.error('简历保存失败', { duration: 5000 })
    expect(service.made.map((m) => m.destroy.mock.calls.length)).toEqual([1, 0, 0, 0])
    expect(fourth).toBe(service.made[3])
    expect([fourth.type, fourth.content, fourth.options.duration]).toEqual(['error', '简历保存失败', 5000])
    message.warning('w')
    expect(service.made.map((m) => m.destroy.mock.calls.length)).toEqual([1, 1, 0, 0, 0])
  })

  it('closes a message made in the same tick again once the page has been drawn', async () => {
    const service = fake_service()
    const message = limit_messages(service, 1)
    message.info('a')
    message.info('b')
    expect(service.made[0].destroy).toHaveBeenCalledTimes(1)
    await nextTick()
    expect(service.made[0].destroy).toHaveBeenCalledTimes(2)
    expect(service.made[1].destroy).not.toHaveBeenCalled()
  })

  it('counts a message no longer once it leaves by itself, and still tells the caller', () => {
    const service = fake_service()
    const message = limit_messages(service, 2)
    const left = vi.fn()
    message.info('a', { onLeave: left })
    message.info('b')
    service.made[0].options.onLeave()
    expect(left).toHaveBeenCalledTimes(1)
    message.info('c')
    expect(service.made.every((m) => m.destroy.mock.calls.length === 0)).toBe(true)
    message.info('d')
    expect(service.made.map((m) => m.destroy.mock.calls.length)).toEqual([0, 1, 0, 0])
  })

  it('keeps one count for every user of the same provider, and passes the rest through', () => {
    const service = fake_service()
    const on_login = limit_messages(service, 2)
    const at_home = limit_messages(service, 2)
    on_login.error('身份证校验码错误')
    at_home.info('开始保存简历信息')
    at_home.info('开始保存简历信息')
    expect(service.made[0].destroy).toHaveBeenCalledTimes(1)
    at_home.destroyAll()
    expect(service.destroyAll).toHaveBeenCalledTimes(1)
    expect(limit_messages(fake_service(), 2).info('x').destroy).not.toHaveBeenCalled()
  })
})
