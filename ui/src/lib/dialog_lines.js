// Dialog content of several lines. Each line is a text node, so what a service sent
// is shown as text and never read as HTML.
import { h } from 'vue'

export function dialog_lines(lines) {
  return () => h('div', { class: 'dialog-lines' }, lines.map((line) => h('div', String(line))))
}
