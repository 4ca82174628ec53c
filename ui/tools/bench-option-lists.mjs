// What the option lists cost: the time to build them in Node, and what their tables add
// to the start-up script and to the chunk loaded beside it.
//
//   npx vite-node tools/bench-option-lists.mjs [runs]
//
// Build time: parsing the four converted tables (what their chunk does when it loads) and
// building every list from them, median of the runs; beside it, as a baseline measured in
// the same run, a deep copy of the same tables (structuredClone).
// Sizes: two production builds, one with option_lists.js replaced by an empty stand-in
// (the start-up script as it is without the lists), gzip -9 of each script.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { performance } from 'node:perf_hooks'
import { fileURLToPath } from 'node:url'
import { gzipSync } from 'node:zlib'
import { build } from 'vite'
import { corps_cities, corps_name } from '../src/data/tables/corps_cities.js'
import { language_table } from '../src/data/tables/language_table.js'
import { province_table } from '../src/data/tables/province_table.js'
import { qualification_table } from '../src/data/tables/qualification_table.js'
import { build_language_tree, build_qualification_tree, build_table_lists } from '../src/lib/option_trees.js'

const UI = fileURLToPath(new URL('..', import.meta.url))
const TABLES = join(UI, 'src', 'data', 'tables')
const TABLE_FILES = ['city_table', 'country_table', 'university_table', 'major_table']
const runs = Number(process.argv[2]) || 25

const median = (xs) => xs.toSorted((a, b) => a - b)[Math.floor(xs.length / 2)]

function time(fn) {
  const start = performance.now()
  fn()
  return performance.now() - start
}

function build_times() {
  // Compact JSON, as the chunk carries it.
  const texts = Object.fromEntries(TABLE_FILES.map((name) =>
    [name, JSON.stringify(JSON.parse(readFileSync(join(TABLES, `${name}.json`), 'utf8')))]))
  const corps = { name: corps_name, cities: corps_cities }
  const parse = () => Object.fromEntries(Object.entries(texts).map(([name, text]) => [name, JSON.parse(text)]))
  const tables = parse()
  const lists = [], parses = [], copies = []
  let leaves = 0
  for (let i = 0; i < runs; i++) {
    parses.push(time(parse))
    lists.push(time(() => {
      const built = build_table_lists(tables, province_table, corps)
      build_language_tree(language_table)
      build_qualification_tree(qualification_table)
      leaves = built.universities.reduce((n, g) => n + (g.children?.length ?? 0), 0)
    }))
    copies.push(time(() => structuredClone(tables)))
  }
  return { parse: median(parses), lists: median(lists), copy: median(copies), leaves }
}

// The start-up script without the lists: option_lists.js as an empty stand-in.
const OPTION_LISTS = join(UI, 'src', 'data', 'option_lists.js')
const WITHOUT_LISTS = {
  name: 'bench-without-option-lists',
  enforce: 'pre',
  load(id) {
    if (id !== OPTION_LISTS) return null
    return 'export const option_lists = {}; export const option_lists_ready = Promise.resolve()'
  },
}

async function script_sizes(plugins) {
  const out = mkdtempSync(join(tmpdir(), 'qv-bench-lists-'))
  try {
    await build({ root: UI, logLevel: 'silent', plugins, build: { outDir: out, emptyOutDir: true } })
    const dir = join(out, 'assets')
    return Object.fromEntries(readdirSync(dir).filter((f) => f.endsWith('.js')).map((f) => {
      const bytes = readFileSync(join(dir, f))
      return [f.replace(/-[\w-]{8}\.js$/, ''), { raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length }]
    }))
  } finally {
    rmSync(out, { recursive: true, force: true })
  }
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`.padStart(10)

const t = build_times()
console.log(`option lists in Node, median of ${runs} runs (${t.leaves} school leaves)`)
console.log(`  parse the converted tables:            ${t.parse.toFixed(2).padStart(7)} ms`)
console.log(`  build all lists from them:             ${t.lists.toFixed(2).padStart(7)} ms`)
console.log(`  baseline, deep copy of the same tables: ${t.copy.toFixed(2).padStart(6)} ms`)

const without = await script_sizes([WITHOUT_LISTS])
const with_lists = await script_sizes([])
console.log('production scripts, gzip -9 (raw)')
for (const [name, size] of Object.entries(with_lists)) {
  const before = without[name]
  const growth = before ? `  (+${kb(size.gzip - before.gzip).trim()}, +${((size.gzip / before.gzip - 1) * 100).toFixed(1)} %)` : '  (new)'
  console.log(`  ${name.padEnd(18)} ${kb(size.gzip)} (${kb(size.raw).trim()})${growth}`)
}
