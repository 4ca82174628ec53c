// Reloads the page at its root address: stores start anew and the login screen shows.
export function reload_at_root(win = window) {
  const root = win.location.href.split('#')[0]
  win.history.replaceState(null, '', root)
  win.location.reload()
}
