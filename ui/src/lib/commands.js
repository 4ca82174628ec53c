// The native commands the pages call: one thin wrapper each, through the shell's invoke.
import { invoke, path } from '@shell'

export const PUBLIC_KEY_FILE_NAME = 'public_key.pem'

/** JSON text of the HardwareInfo; the caller parses it. */
export function get_hardware_info() {
  return invoke('get_hardware_info')
}

/** JSON text of a PdfResult. */
export function generate_resume_pdf(filename, content) {
  return invoke('generate_resume_pdf', { filename, content })
}

/** Seals the record text into filename; true when the file was written. */
export async function write_resume(filename, content) {
  const pemfile = await path.resolveResource(PUBLIC_KEY_FILE_NAME)
  return invoke('write_resume', { filename, content, pemfile })
}

export function query_upload_progress() {
  return invoke('query_upload_progress')
}

/** headers: a Map or a plain object of texts (the shell sends a Map as an object). */
export function upload_file(url, filename, headers) {
  return invoke('upload_file', { url, filename, headers })
}

export function sm4_encrypt_string(value, key) {
  return invoke('sm4_encrypt_string', { value, key })
}

export function sm4_decrypt_string(value, key) {
  return invoke('sm4_decrypt_string', { value, key })
}
