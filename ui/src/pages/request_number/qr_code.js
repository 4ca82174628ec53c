// The registration number as a QR code on a canvas, and its download as a PNG file.
import QRCode from 'qrcode'

export const QR_SIDE = 172

// A hair over the side: the library floors (modules × side ÷ modules), which comes out
// one pixel short for some module counts.
export const QR_OPTIONS = Object.freeze({
  errorCorrectionLevel: 'H',
  margin: 0,
  width: QR_SIDE + 1e-4,
  color: Object.freeze({ dark: '#000000ff', light: '#ffffffff' }),
})

export function draw_qr_code(canvas, text) {
  return QRCode.toCanvas(canvas, text, QR_OPTIONS)
}

export function qr_file_name(registration_id) {
  return `国考报名序号(${registration_id}).png`
}

/** Hands the canvas to the web view as a PNG download of that name. */
export function download_canvas(canvas, file_name, doc = document) {
  const link = doc.createElement('a')
  link.href = canvas.toDataURL('image/png')
  link.download = file_name
  link.style.display = 'none'
  doc.body.appendChild(link)
  link.click()
  link.remove()
}
