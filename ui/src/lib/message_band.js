// Where the transient messages show: in the band under the content area (its blank edge
// and the footer), where no page has controls, side by side instead of a stack that
// would grow over the page, and never more than a few at once.
import { nextTick } from 'vue'

export const MESSAGE_LIMIT = 3
/** The message container's style: at the window's bottom edge, messages in a row. */
export const MESSAGE_BAND = Object.freeze({
  bottom: 0,
  flexDirection: 'row',
  alignItems: 'flex-end',
  justifyContent: 'center',
})
/** The messages' own theme: a small gap around each, none under the band. */
export const MESSAGE_THEME = Object.freeze({ margin: '0 4px 4px' })

const KINDS = ['info', 'success', 'warning', 'error', 'loading']
// The messages of one provider that are not leaving yet, oldest first.
const shown_of = new WeakMap()

// A message made in the same tick is not on the page yet, and closing it then does
// nothing: it is closed again once the page has been drawn.
function close(message) {
  message.destroy()
  nextTick(() => message.destroy())
}

/**
 * The message service with a limit: a message beyond it closes the oldest one. (The
 * kit's own `max` drops the newest message whenever a dropped one has finished leaving.)
 */
export function limit_messages(service, most = MESSAGE_LIMIT) {
  if (!shown_of.has(service)) shown_of.set(service, [])
  const shown = shown_of.get(service)
  const limited = { ...service }
  for (const kind of KINDS) {
    limited[kind] = (content, options = {}) => {
      while (shown.length >= most) close(shown.shift())
      const message = service[kind](content, {
        ...options,
        onLeave: () => {
          const at = shown.indexOf(message)
          if (at >= 0) shown.splice(at, 1)
          options.onLeave?.()
        },
      })
      shown.push(message)
      return message
    }
  }
  return limited
}
