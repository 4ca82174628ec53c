// The logged-in candidate's record, its error summaries, and the store file "resumes.store".
import { defineStore } from 'pinia'
import { computed, reactive, ref } from 'vue'
import { Store, dialog, fs, path, pause } from '@shell'
import { useAppStore } from '@/stores/app.js'
import * as commands from '@/lib/commands.js'
import { error_text } from '@/lib/error_text.js'
import { bytes_to_hex_in_pieces, hex_to_bytes_in_pieces } from '@/lib/hex.js'
import { reload_at_root } from '@/lib/reload.js'
import { CONFIG_PASSPHRASE } from '@/settings.js'
import {
  BACKUP_FILTER,
  EXPORT_FILTER,
  RESTORE_FILTER,
  backup_file_name,
  export_file_name,
  pair_list_text,
  parse_pair_list,
} from '@/lib/store_backup.js'
import {
  copy_resume_record,
  new_resume_errors,
  new_resume_record,
  record_json,
  total_error_count,
} from '@/lib/resume_record.js'

export const STORE_FILE_NAME = 'resumes.store'

function once(fn) {
  let done = false
  return () => {
    if (done) return
    done = true
    fn()
  }
}

export const useResumeStore = defineStore('resume', () => {
  const app = useAppStore()

  const idcard = ref('')
  const resume_hash = ref('')
  const resume_item = reactive(new_resume_record(''))
  const resume_errors = reactive(new_resume_errors())
  const total_resume_error_count = computed(() => total_error_count(resume_errors))

  let store_file
  function open_store() {
    store_file ??= Store.load(STORE_FILE_NAME).catch((error) => {
      store_file = undefined
      throw error
    })
    return store_file
  }

  function report_failure(text) {
    console.error(text)
    if (app.message) app.message.error(text, { duration: 5000 })
    else dialog.message(text, { kind: 'error' }).catch(() => {})
  }

  /** Loads the candidate's record into resume_item, or creates and stores a new one. */
  async function load_resume(hash) {
    console.log(`开始加载简历 resume_hash = '${hash}'`)
    app.app_busy = true
    try {
      if (!hash) {
        console.log(`放弃加载错误的resume_hash:${hash}的简历`)
        return false
      }
      const store = await open_store()
      if (await store.has(hash)) {
        const stored = await store.get(hash)
        if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
          throw new Error('存储的简历不是有效的记录')
        }
        copy_resume_record(stored, resume_item)
      } else {
        const record = new_resume_record(hash)
        resume_hash.value = hash
        copy_resume_record(record, resume_item)
        if (!(await save_resume())) return false
      }
      console.log(`已加载简历 resume_hash = '${hash}'`)
      return true
    } catch (error) {
      report_failure(`简历加载失败：${error_text(error)}`)
      return false
    } finally {
      app.app_busy = false
    }
  }

  /** Stores the live record and writes the store file; answers the hash, or "" on failure. */
  async function save_resume() {
    app.message?.info('开始保存简历信息', { duration: 3000 })
    app.app_busy = true
    console.log(`保存简历 resume_hash = '${resume_item.resume_hash}'`)
    document.body.style.cursor = 'wait'
    try {
      if (!resume_hash.value) throw new Error('没有登录的考生，简历无处保存')
      resume_item.updated_time = Date.now()
      const copy = JSON.parse(record_json(resume_item))
      const store = await open_store()
      await store.set(resume_hash.value, copy)
      await store.save()
      return resume_hash.value
    } catch (error) {
      report_failure(`简历保存失败：${error_text(error)}`)
      return ''
    } finally {
      document.body.style.cursor = 'default'
      app.app_busy = false
    }
  }

  /** Writes the live record's JSON text to a file (updated_time unchanged). */
  async function save_resume_json_file(file) {
    await fs.writeTextFile(file, record_json(resume_item))
  }

  /** Writes the whole store, encrypted, to a file the user picks; false when cancelled or failed. */
  async function backup_store() {
    await save_resume()
    try {
      const file = await dialog.save({ defaultPath: backup_file_name(new Date()), filters: [BACKUP_FILTER] })
      if (!file) return false
      const store = await open_store()
      // Each of these goes through the whole store at once: the page draws in between.
      const entries = await store.entries()
      await pause()
      const text = pair_list_text(entries)
      await pause()
      const hex = await commands.sm4_encrypt_string(text, CONFIG_PASSPHRASE)
      await fs.writeFile(file, await hex_to_bytes_in_pieces(hex))
      console.log('数据已备份')
      app.notifier?.success({ content: '数据已备份', duration: 3000 })
      return true
    } catch (error) {
      console.error(error)
      app.notifier?.error({ content: `数据备份失败：${error_text(error)}`, duration: 5000 })
      return false
    }
  }

  /**
   * Replaces the whole store by a backup file the user picks. The file is decrypted and
   * checked before the store is touched; if replacing fails half-way, the store takes
   * back what it held before the clear (its file is untouched until the save succeeds),
   * so a failed restore never leaves an emptied store to be saved.
   */
  async function restore_store() {
    try {
      const file = await dialog.open({ multiple: false, directory: false, filters: [RESTORE_FILTER] })
      if (!file) throw new Error('没有选择备份文件')
      const bytes = await fs.readFile(file)
      const hex = await bytes_to_hex_in_pieces(bytes)
      const text = await commands.sm4_decrypt_string(hex, CONFIG_PASSPHRASE)
      await pause()
      const pairs = parse_pair_list(text)
      const store = await open_store()
      try {
        await store.clear()
        // The sets go out together, not one round trip each: the shell takes them in
        // order, so an undo sent after a failure comes after every one of them.
        await Promise.all(pairs.map(([key, value]) => store.set(key, value)))
        await store.save()
      } catch (error) {
        await store.undoClear().catch((again) => console.error('恢复前的数据未能放回', again))
        throw error
      }
      // The live record is still the one before the restore: however the dialog is
      // closed, the page starts anew so that no later save writes it over the restored one.
      const reload = once(reload_at_root)
      if (!app.dialog) reload()
      else {
        app.dialog.info({
          title: '成功',
          content: '数据已恢复，你需要回到起始页重新进入',
          positiveText: '知道了',
          onPositiveClick: reload,
          onClose: reload,
          onEsc: reload,
          onMaskClick: reload,
          onAfterLeave: reload,
        })
      }
      return true
    } catch (error) {
      console.error('数据恢复失败', error)
      app.notifier?.error({ content: '数据恢复失败', duration: 3000 })
      return false
    }
  }

  /** Writes the live record as plain JSON to a file the user picks; false when cancelled or failed. */
  async function export_resume_json() {
    try {
      const file = await dialog.save({ defaultPath: export_file_name(resume_item), filters: [EXPORT_FILTER] })
      if (!file) return false
      await save_resume_json_file(file)
      app.dialog?.info({ title: '提示', content: `简历数据已保存至文件：${file}`, positiveText: '知道了' })
      return true
    } catch (error) {
      console.error(error)
      app.dialog?.error({ title: '导出失败', content: `简历数据导出失败：${error_text(error)}`, positiveText: '知道了' })
      return false
    }
  }

  /** "{Documents}/{idcard}.pdf": where generate_pdf writes the form. */
  async function pdf_path() {
    return path.join(await path.documentDir(), `${idcard.value}.pdf`)
  }

  /** Writes the form to pdf_path() and answers the parsed PdfResult. */
  async function generate_pdf() {
    const filename = await pdf_path()
    const answer = await commands.generate_resume_pdf(filename, JSON.stringify(resume_item.resume_doc))
    return typeof answer === 'string' ? JSON.parse(answer) : answer
  }

  return {
    idcard,
    resume_hash,
    resume_item,
    resume_errors,
    total_resume_error_count,
    load_resume,
    save_resume,
    save_resume_json_file,
    pdf_path,
    generate_pdf,
    backup_store,
    restore_store,
    export_resume_json,
    open_store,
    ...commands,
  }
})
