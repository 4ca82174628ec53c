// The tables written by tools/convert-tables.mjs, loaded together as one chunk.
export { default as city_table } from './city_table.json'
export { default as country_table } from './country_table.json'
export { default as university_table } from './university_table.json'
export { default as major_table } from './major_table.json'
