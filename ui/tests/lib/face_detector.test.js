import { describe, expect, it, vi } from 'vitest'
import { detect_faces } from '@/lib/face_detector.js'

describe('face detector', () => {
  it('loads the frontal-face cascade with its 20 × 20 base window', () => {
    const cascade = window.tracking.ViolaJones.classifiers.face
    expect(cascade).toBeInstanceOf(Float64Array)
    expect([cascade[0], cascade[1]]).toEqual([20, 20])
  })

  it('runs the cascade on the picture as shown, with the search settings', () => {
    const drawn = []
    const context = {
      drawImage: (...args) => drawn.push(args),
      getImageData: (x, y, w, h) => ({ data: new Uint8ClampedArray(w * h * 4) }),
    }
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context)
    const rect = { x: 10, y: 20, width: 100, height: 100 }
    const detect = vi.spyOn(window.tracking.ViolaJones, 'detect').mockReturnValue([rect])
    const image = document.createElement('img')
    image.width = 295
    image.height = 413
    expect(detect_faces(image)).toEqual([rect])
    expect(drawn).toEqual([[image, 0, 0, 295, 413]])
    const [pixels, width, height, initial_scale, scale_factor, step_size, edges_density, cascade] = detect.mock.calls[0]
    expect(pixels).toHaveLength(295 * 413 * 4)
    expect({ width, height, initial_scale, scale_factor, step_size, edges_density }).toEqual({
      width: 295, height: 413, initial_scale: 4, scale_factor: 1.25, step_size: 2, edges_density: 0.1,
    })
    expect(cascade).toBe(window.tracking.ViolaJones.classifiers.face)
  })

  it('finds nothing in a picture that has no size', () => {
    expect(detect_faces(document.createElement('img'))).toEqual([])
  })
})
