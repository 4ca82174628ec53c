// A Map does not survive the trip through JSON; bridge messages carry plain
// objects with the same keys and values.
export function plain(value) {
  if (value instanceof Map) {
    const out = {};
    for (const [k, v] of value) out[String(k)] = plain(v);
    return out;
  }
  if (Array.isArray(value)) return value.map(plain);
  if (value && typeof value === 'object' && !(value instanceof Date) && !ArrayBuffer.isView(value)) {
    const out = {};
    for (const k of Object.keys(value)) if (value[k] !== undefined) out[k] = plain(value[k]);
    return out;
  }
  return value;
}
