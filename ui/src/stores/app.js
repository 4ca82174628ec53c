// Application state: login screens, the widget kit's services, platform name, busy flag.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { os } from '@shell'

export const useAppStore = defineStore('app', () => {
  const is_logged_in = ref(false)
  const show_license = ref(false)
  const notifier = shallowRef()
  const dialog = shallowRef()
  const message = shallowRef()
  const platform_name = ref()
  const app_busy = ref(false)

  setTimeout(async () => {
    try {
      platform_name.value = await os.platform()
    } catch (error) {
      console.error('读取平台名称失败', error)
    }
  }, 0)

  return { is_logged_in, show_license, notifier, dialog, message, platform_name, app_busy }
})
