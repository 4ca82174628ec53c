// One widget of a field table, bound in place to model[key]. It stores exactly the
// values the record keeps (stored_value) and then runs the entry's change handler.
import { NCascader, NCheckbox, NDatePicker, NInput, NInputNumber, NSelect, NSwitch } from 'naive-ui'
import { computed, defineComponent, h, ref, watch } from 'vue'
import { resolve_options, shown_value, stored_value, widget_kind } from './fields.js'

const WIDE = { style: 'width: 100%' }
const CHOICE = { filterable: true, clearable: true }
// Each kind's component and its defaults; an entry's `props` may override them.
const WIDGETS = {
  text: [NInput, { clearable: true }],
  textarea: [NInput, { type: 'textarea', clearable: true }],
  number: [NInputNumber, { clearable: true, ...WIDE }],
  select: [NSelect, CHOICE],
  cascader: [NCascader, { ...CHOICE, checkStrategy: 'child' }],
  month: [NDatePicker, { type: 'month', clearable: true, ...WIDE }],
  month_range: [NDatePicker, { type: 'monthrange', clearable: true, ...WIDE }],
  date: [NDatePicker, { type: 'date', clearable: true, ...WIDE }],
  switch: [NSwitch, {}],
  checkbox: [NCheckbox, {}],
}

// The kit hands a picker's start (default-calendar-start-time) to its day panels only:
// its month panel opens on today. An empty month picker's panel is turned to the start
// through the panel's own calendar once it is there.
function open_month_panel_on(panel, start) {
  panel.onUpdateCalendarValue?.(start)
  panel.justifyColumnsScrollState?.(start)
}

export default defineComponent({
  name: 'SectionWidget',
  props: {
    /** A field table entry, or one of its `below` inputs. */
    entry: { type: Object, required: true },
    /** The object the widget writes into: the row, or the section of an object section. */
    model: { type: Object, required: true },
    /** What the entry's functions receive beside the model (see fields.js). */
    ctx: { type: Object, required: true },
  },
  setup(props) {
    const key = computed(() => props.entry.bind ?? props.entry.key)
    const kind = computed(() => widget_kind(props.entry, props.model, props.ctx))
    const widget = ref()

    watch(
      () => widget.value?.panelInstRef,
      (panel) => {
        const start = props.entry.props?.['default-calendar-start-time']
        if (!panel || kind.value !== 'month' || start === undefined) return
        if (shown_value(kind.value, props.model[key.value]) === null) open_month_panel_on(panel, start)
      },
      { flush: 'post' },
    )

    // The kit's number input takes what is typed only when it is left once it has a
    // precision, while the field's rules run on every keystroke: they would judge the
    // value before. While the input has the focus it gets no precision, so each keystroke
    // gives its number, which is rounded here and shown as typed; left, the input rounds
    // and shows the number at its precision again.
    const precision = computed(() => (kind.value === 'number' ? props.entry.props?.precision : undefined))
    const editing = ref(false)
    let typed
    const number_events = {
      onFocus: () => {
        editing.value = true
        typed = undefined
      },
      onBlur: () => {
        editing.value = false
      },
    }
    function shown(stored) {
      if (editing.value && typed !== undefined && stored_value('number', typed, precision.value) === stored) return typed
      return shown_value(kind.value, stored)
    }

    function update(raw) {
      const stored = stored_value(kind.value, raw, precision.value)
      typed = raw
      props.model[key.value] = stored
      props.entry.on_change?.(props.model, stored, props.ctx)
    }

    return () => {
      const { entry, model, ctx } = props
      const [component, defaults] = WIDGETS[kind.value]
      const number = kind.value === 'number'
      const value = number ? shown(model[key.value]) : shown_value(kind.value, model[key.value])
      const bound =
        kind.value === 'checkbox' ? { checked: value, 'onUpdate:checked': update } : { value, 'onUpdate:value': update }
      const choice = kind.value === 'select' || kind.value === 'cascader'
      const slots = {}
      if (kind.value === 'switch' && entry.texts) {
        slots.checked = () => entry.texts[0]
        slots.unchecked = () => entry.texts[1]
      }
      if (kind.value === 'checkbox') slots.default = () => entry.text
      return h(
        component,
        {
          ...defaults,
          placeholder: entry.placeholder,
          disabled: entry.disabled?.(model, ctx) === true,
          ...(choice ? { options: resolve_options(entry, model, ctx) } : {}),
          ...(entry.props ?? {}),
          ...(number ? { ...number_events, precision: editing.value ? undefined : precision.value } : {}),
          ...bound,
          ref: widget,
        },
        slots,
      )
    }
  },
})
