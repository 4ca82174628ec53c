// Closing the window asks first; confirming ends the process at once (nothing is saved).
import { appWindow, dialog, process } from '@shell'

export const QUIT_QUESTION = '确定要退出程序？'

export function quit_app() {
  return process.exit(0)
}

export async function confirm_quit() {
  let title
  try {
    title = await appWindow.title()
  } catch {
    title = undefined
  }
  const confirmed = await dialog.confirm(QUIT_QUESTION, {
    title,
    kind: 'warning',
    okLabel: '确定',
    cancelLabel: '取消',
  })
  if (confirmed) await quit_app()
  return confirmed
}

export function install_close_confirmation() {
  return appWindow.onCloseRequested(async (event) => {
    event.preventDefault()
    try {
      await confirm_quit()
    } catch (error) {
      console.error('退出确认失败', error)
    }
  })
}
