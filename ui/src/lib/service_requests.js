// What the requests to the registration and receiving services share: URLs formed from the
// configured base URLs, and the two headers that tag the candidate and the machine.
import { server_config } from '@/lib/server_config.js'
import { get_hardware_info } from '@/lib/commands.js'

/**
 * The base URL as the URL parser writes it back (scheme and host in lower case, a URL
 * without a path gains "/"), followed directly by the suffix: a base path needs its "/".
 */
export function service_url(base, suffix) {
  return new URL(base).href + suffix
}

function configured_base(key, config) {
  const base = config?.[key]
  if (typeof base !== 'string' || base === '') {
    throw new Error(config ? `配置文件中没有 ${key} 服务地址` : '没有读取到配置文件，服务地址未知')
  }
  return base
}

export function registrar_url(config = server_config()) {
  return service_url(configured_base('registrar', config), 'registrar')
}

export function receiver_upload_url(hash, config = server_config()) {
  return service_url(configured_base('receiver', config), `receiver/${hash}/upload`)
}

/** client-id: the resume hash; hid: the machine identifier as the native side reports it now. */
export async function service_headers(hash) {
  const info = JSON.parse(await get_hardware_info())
  return new Map([
    ['client-id', hash],
    ['hid', String(info?.id ?? '')],
  ])
}
