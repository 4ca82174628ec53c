import { describe, expect, it } from 'vitest'
import {
  MAX_LIFE_PHOTO_BYTES,
  PREVIEW_START,
  file_list_of,
  life_photos_count,
  may_store,
  preview_press,
  preview_transform,
  remove_first_equal,
  too_large,
  turned_scale,
} from '@/pages/life_photos/photos.js'

describe('life photo list', () => {
  it('takes 5,242,880 bytes and refuses one more', () => {
    expect(MAX_LIFE_PHOTO_BYTES).toBe(5242880)
    expect(too_large(5242880)).toBe(false)
    expect(too_large(5242881)).toBe(true)
  })

  it('removes only the first of two equal photos', () => {
    const a = { id: 'a', name: 'x.jpg', data: 'data:image/jpeg;base64,AAAA' }
    const b = { id: 'b', name: 'y.jpg', data: 'data:image/jpeg;base64,BBBB' }
    const c = { id: 'c', name: 'x.jpg', data: a.data }
    const photos = [b, a, c]
    expect(remove_first_equal(photos, a.data)).toBe(true)
    expect(photos).toEqual([b, c])
    expect(remove_first_equal(photos, 'data:image/jpeg;base64,ZZZZ')).toBe(false)
    expect(photos).toEqual([b, c])
  })

  it.each([
    [[], 1],
    [undefined, 1],
    [[{ data: 'x' }], 0],
    [[{ data: 'x' }, { data: 'y' }, { data: 'z' }], 0],
  ])('count of %j is %s', (photos, count) => {
    expect(life_photos_count(photos)).toBe(count)
  })

  it('shows one finished card per photo, with distinct keys for equal names', () => {
    const list = file_list_of([
      { id: 'u1', name: 'x.jpg', data: 'D1' },
      { name: 'x.jpg', data: 'D2' },
      { name: 'x.jpg', data: 'D3' },
    ])
    expect(list).toEqual([
      { id: 'u1', name: 'x.jpg', status: 'finished', url: 'D1' },
      { id: 'x.jpg#1', name: 'x.jpg', status: 'finished', url: 'D2' },
      { id: 'x.jpg#2', name: 'x.jpg', status: 'finished', url: 'D3' },
    ])
  })

  it('keeps the cards still decoding after the stored photos, and a stored one only once', () => {
    const decoding = (id) => ({ id, name: `${id}.jpg`, status: 'pending', url: null })
    const before = [{ id: 'u1', name: 'a.jpg', status: 'finished', url: 'D1' }, decoding('u2'), decoding('u3')]
    // u2 has just been stored; u1's photo was removed meanwhile.
    expect(file_list_of([{ id: 'u2', name: 'u2.jpg', data: 'D2' }], before)).toEqual([
      { id: 'u2', name: 'u2.jpg', status: 'finished', url: 'D2' },
      decoding('u3'),
    ])
  })

  it('stores a decoded picture only while its card is listed and fewer than three are stored', () => {
    const photo = (id) => ({ id, name: `${id}.jpg`, data: `D${id}` })
    const card = (id) => ({ id, status: 'pending' })
    expect(may_store([], [card('a')], 'a')).toBe(true)
    expect(may_store([], [card('b')], 'a')).toBe(false)
    expect(may_store([photo('x'), photo('y')], [card('a')], 'a')).toBe(true)
    expect(may_store([photo('x'), photo('y'), photo('z')], [card('a')], 'a')).toBe(false)
  })
})

describe('preview turn and flips', () => {
  const W = 400
  const H = 300
  const run = (actions, from = PREVIEW_START) => actions.reduce((s, a) => preview_press(s, a, W, H), from)

  it('right twice is upside down at full size; reset restores it', () => {
    const upside = run(['right', 'right'])
    expect(upside.angle).toBe(180)
    expect(upside.scale).toBeCloseTo(1, 12)
    expect(run(['reset'], upside)).toEqual(PREVIEW_START)
  })

  it('a quarter turn shrinks the picture into its box', () => {
    expect(run(['left']).angle).toBe(-90)
    expect(run(['left']).scale).toBeCloseTo(H / W, 12)
    expect(turned_scale(300, 400, 90)).toBeCloseTo(0.75, 12)
    expect(turned_scale(W, H, 0)).toBe(1)
  })

  it('flips multiply by -1 and keep the angle and scale', () => {
    const s = run(['right', 'flip_horizontal', 'flip_vertical', 'flip_vertical'])
    expect(s).toMatchObject({ angle: 90, flip_x: -1, flip_y: 1 })
    expect(preview_transform(s)).toBe(`rotate(90deg) scale(${-s.scale}, ${s.scale})`)
  })

  it('carries the angle to the next press', () => {
    const carried = run(['right'])
    expect(run(['right'], carried).angle).toBe(180)
  })

  it('an unknown press changes nothing', () => {
    expect(run(['spin'])).toEqual(PREVIEW_START)
  })
})
