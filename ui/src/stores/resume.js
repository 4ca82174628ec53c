// The logged-in candidate's record, its error summaries, and the store file "resumes.store".
import { defineStore } from 'pinia'
import { computed, reactive, ref } from 'vue'
import { Store, dialog, fs, path } from '@shell'
import { useAppStore } from '@/stores/app.js'
import * as commands from '@/lib/commands.js'
import {
  copy_resume_record,
  new_resume_errors,
  new_resume_record,
  record_json,
  total_error_count,
} from '@/lib/resume_record.js'

export const STORE_FILE_NAME = 'resumes.store'

function error_text(error) {
  return error instanceof Error ? error.message : String(error)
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

  /** Writes "{Documents}/{idcard}.pdf" and answers the parsed PdfResult. */
  async function generate_pdf() {
    const filename = await path.join(await path.documentDir(), `${idcard.value}.pdf`)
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
    generate_pdf,
    open_store,
    ...commands,
  }
})
