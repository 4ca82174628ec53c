// What a latency monitor computes: its ring of points, the probe, the chart's settings.
import { http } from '@shell'

export const PROBE_TIMEOUT_SECONDS = 15
export const HEALTHY_BODY = 'Ok'
export const AXIS_TITLE = '时延（毫秒）'
export const AXIS_MAX = 1000

/** Local 24-hour clock without leading zeros: 09:05:07 -> "9:5:7". */
export function clock_label(date) {
  return `${date.getHours()}:${date.getMinutes()}:${date.getSeconds()}`
}

/** `count` points for now − k × interval (k = count − 1 … 0), oldest first, each with delay 0. */
export function initial_ring(now_ms, count, interval) {
  const ring = []
  for (let k = count - 1; k >= 0; k--) ring.push({ time: clock_label(new Date(now_ms - k * interval)), delay: 0 })
  return ring
}

const round_to = (value, places) => Math.round(value * 10 ** places) / 10 ** places

/** The ring moved on by one point: the oldest dropped, the newest holding the last delay. */
export function advance_ring(ring, now_ms, last_delay) {
  const delay = last_delay === undefined || last_delay === null ? undefined : round_to(last_delay, 2)
  return [...ring.slice(1), { time: clock_label(new Date(now_ms)), delay }]
}

/** "当前时延：" line: the delay with three decimals, or "连接异常" without one (or for 0). */
export function delay_text(delay) {
  return delay ? `当前时延：${delay.toFixed(3)} 毫秒` : '当前时延：连接异常'
}

/**
 * GETs `url` and answers the round trip in milliseconds when the service answers
 * status 200 with the body exactly "Ok"; undefined in every other case.
 */
export async function probe(url, now = () => window.performance.now()) {
  if (!url) return undefined
  try {
    const started = now()
    const answer = await http.fetch(url, { method: 'GET', timeout: PROBE_TIMEOUT_SECONDS, responseType: 'text' })
    const ended = now()
    return answer.status === 200 && answer.data === HEALTHY_BODY ? ended - started : undefined
  } catch {
    return undefined
  }
}

/** The chart's settings: an area line over the ring, monotone, with a fixed 0–1000 axis. */
export function chart_options(url, ring) {
  return {
    title: { show: true, text: url },
    dataset: [{ id: 'id0', dimensions: ['time', 'delay'], source: ring }],
    xAxis: { type: 'category' },
    yAxis: [
      { type: 'value', position: 'left', name: AXIS_TITLE, nameLocation: 'middle', nameGap: 40, min: 0, max: AXIS_MAX },
    ],
    series: [
      {
        type: 'line',
        datasetId: 'id0',
        encode: { x: 'time', y: 'delay' },
        smooth: true,
        smoothMonotone: 'x',
        areaStyle: {},
        showSymbol: true,
      },
    ],
    animation: false,
  }
}
