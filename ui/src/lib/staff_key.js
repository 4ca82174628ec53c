// The hidden key combination of the staff page: Ctrl+Alt+r opens "/recruiter".
// Installed once per page load and router; it stays until the page is reloaded.
export const STAFF_ROUTE = '/recruiter'

const installed = new WeakSet()

export function is_staff_key(event) {
  return event.ctrlKey && event.altKey && event.key === 'r'
}

export function install_staff_key(router, doc = document) {
  if (installed.has(router)) return
  installed.add(router)
  doc.addEventListener('keydown', (event) => {
    if (!is_staff_key(event)) return
    event.preventDefault()
    router.push(STAFF_ROUTE)
  })
}
