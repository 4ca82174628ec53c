// Viola-Jones face detection (tracking.js with its frontal-face cascade) on a shown picture.
import 'tracking'
import 'tracking/build/data/face.js'

const { tracking } = window

// The smallest window is 4 × the cascade's 20 × 20 and grows by 1.25 per pass; windows
// move by 2 × the scale; a window with under 10 % edge pixels is skipped.
export const FACE_SETTINGS = Object.freeze({ initial_scale: 4, step_size: 2, edges_density: 0.1, scale_factor: 1.25 })

function face_tracker() {
  const tracker = new tracking.ObjectTracker('face')
  tracker.setInitialScale(FACE_SETTINGS.initial_scale)
  tracker.setStepSize(FACE_SETTINGS.step_size)
  tracker.setEdgesDensity(FACE_SETTINGS.edges_density)
  tracker.setScaleFactor(FACE_SETTINGS.scale_factor)
  return tracker
}

/**
 * Faces in a loaded picture element, at the size it is shown with (its width and
 * height): a list of {x, y, width, height}, overlapping hits merged by the detector.
 */
export function detect_faces(image) {
  const width = image.width
  const height = image.height
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const context = canvas.getContext('2d')
  if (!context || width === 0 || height === 0) return []
  context.drawImage(image, 0, 0, width, height)
  const pixels = context.getImageData(0, 0, width, height).data
  let found = []
  const tracker = face_tracker()
  tracker.on('track', (event) => {
    found = event.data
  })
  tracker.track(pixels, width, height)
  return found.map(({ x, y, width: w, height: h }) => ({ x, y, width: w, height: h }))
}
