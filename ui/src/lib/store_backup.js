// The backup file of the store: the compact JSON list of [key, record] pairs in the
// store's order, SM4-encrypted by the native command; the file holds the cipher bytes only.

export const BACKUP_FILTER = Object.freeze({ name: '指定数据备份文件', extensions: ['bak'] })
export const RESTORE_FILTER = Object.freeze({ name: '选择数据备份文件', extensions: ['bak'] })
export const EXPORT_FILTER = Object.freeze({ name: '简历原始数据包', extensions: ['json'] })

const two = (n) => String(n).padStart(2, '0')

/** "backup-YYYYMMDD.bak" for the local date of `date`. */
export function backup_file_name(date = new Date()) {
  return `backup-${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}.bak`
}

/** "{resume_hash}.json": the default name of the plain export. */
export function export_file_name(record) {
  return `${record.resume_hash}.json`
}

/** The store's entries ([[key, value], ...]) as the compact pair-list text. */
export function pair_list_text(entries) {
  return JSON.stringify(entries)
}

/** Parses a decrypted backup; throws unless it is a list of [text, value] pairs. */
export function parse_pair_list(text) {
  const value = JSON.parse(text)
  if (!Array.isArray(value)) throw new Error('备份数据不是列表')
  for (const pair of value) {
    if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== 'string') {
      throw new Error('备份数据的条目不是[键, 值]对')
    }
  }
  return value
}
