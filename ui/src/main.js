import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from '@/App.vue'
import { create_app_router, option_lists_loaded } from '@/router/index.js'
import { install_guards } from '@/router/guards.js'
import { useAppStore } from '@/stores/app.js'
import { useResumeStore } from '@/stores/resume.js'
import { load_server_config } from '@/lib/server_config.js'
import { install_close_confirmation } from '@/lib/close_request.js'
import { after_first_paint } from '@/lib/after_first_paint.js'
import '@/styles/global.css'

document.addEventListener('contextmenu', (event) => event.preventDefault())

// 1. The configuration is read in the background; pages look at it when they need a URL.
load_server_config().catch((error) => console.error('读取配置失败', error))

// 2. The application with its router and stores.
const app = createApp(App)
const pinia = createPinia()
const router = create_app_router()
app.use(pinia)
install_guards(router, { app: useAppStore(pinia), resume: useResumeStore(pinia) })
app.use(router)
app.mount('#app')

// 3. Once the login screen is on the screen, the pages after it and their option lists load,
// so that entering does not wait for them.
after_first_paint(() => {
  import('@/pages/home/index.vue').catch((error) => console.error('页面加载失败', error))
  option_lists_loaded().catch(() => {}) // reported where the lists are built
})

// 4. The close request.
Promise.resolve()
  .then(() => install_close_confirmation())
  .catch((error) => console.error('无法监听窗口关闭', error))
