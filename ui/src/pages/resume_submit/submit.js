// The submit page's arithmetic and texts: the progress percentage, the sealed file's
// place, and what the candidate is told about an upload's answer.
import { path } from '@shell'

export const POLL_INTERVAL_MS = 10

/** Whole percent of progress/total: rounded to hundredths of a percent, then cut down. */
export function upload_percent(progress, total) {
  if (!total) return 0
  return Math.trunc(Math.round((progress / total) * 10000) / 100)
}

/** "{Documents}/{resume hash}", no extension. */
export async function sealed_file_path(hash) {
  return path.join(await path.documentDir(), hash)
}

export { error_text } from '@/lib/error_text.js'

/**
 * The dialog for an UploadReply: { kind: 'info' | 'error', title, lines }. A reply
 * without data still counts by its ret; transport failures carry no raw text, so the
 * error description stands in for it.
 */
export function upload_reply_dialog(reply) {
  const data = reply !== null && typeof reply === 'object' ? reply.data : undefined
  if (reply?.ret === 'ok') {
    const length = data?.length
    const known = typeof length === 'number' || (typeof length === 'string' && length !== '')
    return {
      kind: 'info',
      title: '文件上传成功',
      lines: [known ? `简历加密文件已上传，接收端共收到${length}字节的数据` : '简历加密文件已上传，接收端没有告知收到的字节数'],
    }
  }
  const raw = data?.raw ?? data?.error ?? ''
  return {
    kind: 'error',
    title: '文件上传失败',
    lines: [`简历加密文件上传失败，错误信息如下：${text_of(reply?.message)}`, `返回为：${text_of(raw)}`],
  }
}

function text_of(value) {
  if (value === undefined || value === null) return ''
  return typeof value === 'string' ? value : JSON.stringify(value)
}

/**
 * Polls query every interval ms and hands each answer to take as it arrives;
 * answers still on their way after stop() are dropped. Answers stop().
 */
export function start_polling(query, take, interval = POLL_INTERVAL_MS, win = window) {
  let running = true
  const timer = win.setInterval(() => {
    query().then(
      (answer) => {
        if (running) take(answer)
      },
      (error) => console.error('查询上传进度失败', error),
    )
  }, interval)
  return () => {
    running = false
    win.clearInterval(timer)
  }
}
