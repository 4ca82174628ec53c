import { describe, expect, it } from 'vitest'
import {
  ID_PHOTO_HEIGHT,
  ID_PHOTO_WIDTH,
  background_acceptable,
  count_background_pixels,
  is_image_data_url,
  read_data_url,
} from '@/lib/pictures.js'
import { BACKGROUND_QUESTION, FACE_QUESTION, confirm_question } from '@/components/photo_questions.js'

const PIXELS = ID_PHOTO_WIDTH * ID_PHOTO_HEIGHT

/** An RGBA buffer of the ID photo's size: `ground` pixels of one colour, the rest of another. */
function surface(ground, rest, count) {
  const rgba = new Uint8ClampedArray(PIXELS * 4)
  for (let p = 0; p < PIXELS; p++) rgba.set(p < count ? ground : rest, p * 4)
  return rgba
}

const GREY = [128, 128, 128, 255]

describe('background test', () => {
  it('has 121,835 pixels to count', () => {
    expect(PIXELS).toBe(121835)
  })

  it.each([
    ['white', [255, 255, 255, 255]],
    ['blue', [10, 20, 200, 255]],
    ['white and blue at once, counted once', [210, 220, 255, 255]],
  ])('%s: 60,917 pixels fail, 60,918 pass', (_name, colour) => {
    expect(count_background_pixels(surface(colour, GREY, 60917))).toBe(60917)
    expect(background_acceptable(surface(colour, GREY, 60917))).toBe(false)
    expect(background_acceptable(surface(colour, GREY, 60918))).toBe(true)
  })

  it.each([
    ['transparent white', [255, 255, 255, 0], 0],
    ['transparent blue', [0, 0, 255, 0], 0],
    ['barely visible blue', [0, 0, 255, 1], 1],
    ['white at 200', [200, 255, 255, 255], 0],
    ['white at 201', [201, 201, 201, 255], 1],
    ['blue equal to green', [10, 200, 200, 255], 0],
    ['blue equal to red', [200, 10, 200, 255], 0],
    ['blue just above both', [199, 199, 200, 255], 1],
    ['black', [0, 0, 0, 255], 0],
  ])('%s', (_name, colour, counted) => {
    expect(count_background_pixels(new Uint8ClampedArray(colour))).toBe(counted)
  })
})

describe('confirming the candidate', () => {
  it.each([
    [true, true, null],
    [true, false, BACKGROUND_QUESTION],
    [false, true, FACE_QUESTION],
    [false, false, FACE_QUESTION],
  ])('face %s, ground %s', (face, ground, question) => {
    expect(confirm_question(face, ground)).toBe(question)
  })

  it('asks in the words of the two warnings', () => {
    expect(FACE_QUESTION).toEqual({ title: '人脸检测', content: '你上传的图片文件中没有检测到人脸，是否确定提交？' })
    expect(BACKGROUND_QUESTION).toEqual({ title: '背景检测', content: '你上传的图片文件背景应为白色或蓝色，是否确定提交？' })
  })
})

describe('reading a file', () => {
  it('gives a data URL whose type decides whether it is a picture', async () => {
    const url = await read_data_url(new File([new Uint8Array([0xff, 0xd8, 0xff])], 'a.jpg', { type: 'image/jpeg' }))
    expect(url).toBe('data:image/jpeg;base64,/9j/')
    expect(is_image_data_url(url)).toBe(true)
    const text = await read_data_url(new File(['hello'], 'a.jpg', { type: 'text/plain' }))
    expect(is_image_data_url(text)).toBe(false)
    expect(is_image_data_url(undefined)).toBe(false)
  })
})
