// The server configuration "config.json" in the resource directory: plain, or
// { "config": <OpenSSL salted Base64 of the plain form> } under the build's passphrase.
import { dialog, fs, path } from '@shell'
import { CONFIG_PASSPHRASE } from '@/settings.js'
import { openssl_salted_decrypt, utf8_text } from '@/lib/openssl_salted.js'
import { error_text } from './error_text.js'

export const CONFIG_FILE_NAME = 'config.json'

let current

/** The configuration of this page load; undefined until read, or for good when unreadable. */
export function server_config() {
  return current
}

function json_object(text, what) {
  const value = JSON.parse(text)
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error(`${what}不是JSON对象`)
  return value
}

export function decrypt_config(text, passphrase = CONFIG_PASSPHRASE) {
  if (typeof text !== 'string') throw new Error('config 成员必须是文本')
  return json_object(utf8_text(openssl_salted_decrypt(text, passphrase)), '解密后的配置')
}

/** Reads and, when needed, decrypts the configuration; reports failures in a message dialog. */
export async function read_config() {
  let file = CONFIG_FILE_NAME
  try {
    file = await path.resolveResource(CONFIG_FILE_NAME)
    if (!(await fs.exists(file))) {
      await dialog.message(`配置文件${file}丢失。`, { kind: 'error' })
      return undefined
    }
    let value = json_object(await fs.readTextFile(file), '配置文件')
    const sealed = value.config
    if (sealed !== undefined && sealed !== null && sealed !== false && sealed !== 0 && sealed !== '') {
      value = decrypt_config(sealed)
    }
    return value
  } catch (error) {
    await dialog.message(
      `读取配置文件${file}失败，错误如下：\n\n${error_text(error)}\n\n请检查配置文件是否正确，并修正后重新启动程序。`,
      { kind: 'error' },
    )
    return undefined
  }
}

/** Starts reading; the result becomes the page's configuration value when done. */
export function load_server_config() {
  return read_config().then((value) => {
    current = value
    return value
  })
}
