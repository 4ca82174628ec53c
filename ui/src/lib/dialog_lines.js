// Dialog content of several lines. Each line is a text node, so what a service sent
// is shown as text and never read as HTML, and at most its first few thousand characters.
import { h } from 'vue'
import { clip_text } from './clip_text.js'

export function dialog_lines(lines) {
  return () => h('div', { class: 'dialog-lines' }, lines.map((line) => h('div', clip_text(line))))
}
