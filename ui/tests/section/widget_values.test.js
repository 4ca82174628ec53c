// What the frame's widgets store: naive-ui's month pickers as the pointer works them,
// and the normalising of every widget's new value. Runs under both test time zones.
import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { NDatePicker } from 'naive-ui'
import { h, reactive } from 'vue'
import { local_midnight, month_range_value, month_start, month_value } from '@/lib/months.js'
import { shown_value, stored_value } from '@/components/section/fields.js'
import SectionWidget from '@/components/section/SectionWidget.js'
import { CONFIRM_ON_CLOSE } from '@/components/section/common_fields.js'

async function open_picker(type) {
  // The picker is not fed its own value back: it may announce the value on the
  // confirm and again on closing.
  const emitted = []
  const wrapper = mount(
    { setup: () => () => h(NDatePicker, { type, value: null, updateValueOnClose: true, 'onUpdate:value': (v) => emitted.push(v) }) },
    { attachTo: document.body },
  )
  await wrapper.find('.n-date-picker input').trigger('click')
  await flushPromises()
  return { wrapper, emitted }
}

const month_items = (side) =>
  document.querySelectorAll(
    `${side ? `.n-date-panel-calendar--${side} ` : ''}.n-date-panel-month-calendar__picker-col:last-child .n-date-panel-month-calendar__picker-col-item`,
  )

async function click(element) {
  element.dispatchEvent(new MouseEvent('click', { bubbles: true }))
  await flushPromises()
}

async function confirm() {
  // The panel's last action button (no locale here: "Confirm").
  const buttons = document.querySelectorAll('.n-date-panel-actions__suffix button')
  await click(buttons[buttons.length - 1])
}

describe('naive-ui month pickers', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })
  const year = new Date().getFullYear()

  it('a month picker gives 00:00 local time on the first of the month', async () => {
    const { wrapper, emitted } = await open_picker('month')
    await click(month_items()[4])
    await confirm()
    expect(new Set(emitted)).toEqual(new Set([local_midnight(year, 5, 1)]))
    expect(new Date(emitted[0]).getHours()).toBe(0)
    wrapper.unmount()
  })

  it('a month-range picker gives [start, end] and keeps start ≤ end', async () => {
    const { wrapper, emitted } = await open_picker('monthrange')
    await click(month_items('start')[8])
    await click(month_items('end')[2])
    await confirm()
    // The end passed the start: the start moved to it.
    expect(emitted.at(-1)).toEqual([local_midnight(year, 3, 1), local_midnight(year, 3, 1)])
    wrapper.unmount()
  })

  it('two months picked in order are both kept', async () => {
    const { wrapper, emitted } = await open_picker('monthrange')
    await click(month_items('start')[1])
    await click(month_items('end')[10])
    await confirm()
    expect(emitted.at(-1)).toEqual([local_midnight(year, 2, 1), local_midnight(year, 11, 1)])
    wrapper.unmount()
  })
})

describe("a month picker's start", () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })
  // 2020-01-01 00:00 at UTC+8: January 2020 there, December 2019 west of it.
  const START = 1577808000000
  const start_year = new Date(START).getFullYear()
  const entry = { key: 'date', widget: 'month', props: { ...CONFIRM_ON_CLOSE, 'default-calendar-start-time': START } }

  async function pick_third_month(model) {
    const wrapper = mount(() => h(SectionWidget, { entry, model, ctx: {} }), { attachTo: document.body })
    await wrapper.find('.n-date-picker input').trigger('click')
    await flushPromises()
    await click(month_items()[2])
    await confirm()
    wrapper.unmount()
    return model.date
  }

  it("opens an empty picker's month panel on the year of the start", async () => {
    expect(await pick_third_month(reactive({}))).toBe(local_midnight(start_year, 3, 1))
    expect(await pick_third_month(reactive({ date: null }))).toBe(local_midnight(start_year, 3, 1))
  })

  it('opens on the value once there is one', async () => {
    expect(await pick_third_month(reactive({ date: local_midnight(2015, 6, 1) }))).toBe(local_midnight(2015, 3, 1))
  })
})

describe('a number input with a precision', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })
  const entry = { key: 'gpa', widget: 'number', props: { precision: 1, step: 0.1 } }

  it('takes each keystroke, rounded, and shows the precision once it is left', async () => {
    const model = reactive({})
    const wrapper = mount(() => h(SectionWidget, { entry, model, ctx: {} }), { attachTo: document.body })
    const input = wrapper.find('input')
    await input.trigger('focus')
    const seen = []
    for (const text of ['3', '3.', '3.5', '3.56']) {
      input.element.value = text
      await input.trigger('input')
      await flushPromises()
      seen.push([input.element.value, model.gpa])
    }
    expect(seen).toEqual([['3', 3], ['3.', 3], ['3.5', 3.5], ['3.56', 3.6]])
    await input.trigger('blur')
    await flushPromises()
    expect([input.element.value, model.gpa]).toEqual(['3.6', 3.6])
    // A whole number shows its decimal when the input is not being edited.
    await input.trigger('focus')
    input.element.value = '4'
    await input.trigger('input')
    await flushPromises()
    expect([input.element.value, model.gpa]).toEqual(['4', 4])
    await input.trigger('blur')
    await flushPromises()
    expect(input.element.value).toBe('4.0')
    wrapper.unmount()
  })
})

describe('stored values', () => {
  const mid_march = new Date(2005, 2, 15, 13, 30).getTime()
  const march = local_midnight(2005, 3, 1)
  const june = local_midnight(2005, 6, 1)

  it.each([
    ['month', mid_march, march],
    ['month', null, null],
    ['month', undefined, null],
    ['month_range', [mid_march, june], [march, june]],
    ['month_range', [june, march], [march, june]],
    ['month_range', null, null],
    ['select', '汉族', '汉族'],
    ['select', null, null],
    ['select', undefined, null],
    ['cascader', '河北省/石家庄市', '河北省/石家庄市'],
    ['cascader', null, null],
    ['text', '', ''],
    ['text', null, ''],
    ['textarea', undefined, ''],
    ['number', 0, 0],
    ['number', 1.5, 1.5],
    ['number', null, null],
    ['number', Number.NaN, null],
    ['switch', true, true],
    ['switch', undefined, false],
    ['checkbox', false, false],
  ])('%s: %j is stored as %j', (kind, raw, stored) => {
    expect(stored_value(kind, raw)).toEqual(stored)
  })

  it.each([
    [165.6, 0, 166],
    [165.4, 0, 165],
    [4, 1, 4],
    [3.56, 1, 3.6],
    [Number.NaN, 0, null],
    [null, 1, null],
  ])('a number input of precision %j: %j is stored as %j', (raw, precision, stored) => {
    expect(stored_value('number', raw, precision)).toBe(stored)
  })

  it.each([
    ['select', undefined, null],
    ['select', '', null],
    ['cascader', '', null],
    ['text', undefined, ''],
    ['month', undefined, null],
    ['number', 0, 0],
    ['switch', undefined, false],
    ['checkbox', 'yes', false],
  ])('%s shows %j as %j (never undefined, which the widget would keep for itself)', (kind, stored, shown) => {
    expect(shown_value(kind, stored)).toEqual(shown)
  })

  it('month values are local midnights of the first, in any zone', () => {
    expect(new Date(month_value(mid_march))).toEqual(new Date(2005, 2, 1))
    expect(month_start(local_midnight(2024, 2, 29))).toBe(local_midnight(2024, 2, 1))
    expect(month_range_value([march])).toBeNull()
    // Years below 100 stay what they are.
    expect(new Date(local_midnight(50, 1, 1)).getFullYear()).toBe(50)
  })
})
