// Writes src/assets/slogan.svg: the slogan as white glyph outlines (no font needed at run time).
// One-off tool: npm install --no-save opentype.js, then
//   node tools/make-slogan.mjs ../assets/NotoSerifSC-Regular.ttf
import { readFileSync, writeFileSync } from 'node:fs'
import opentype from 'opentype.js'

const fontFile = process.argv[2] ?? '../assets/NotoSerifSC-Regular.ttf'
const buf = readFileSync(fontFile)
const font = opentype.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength))

// Canvas in millimetres: 186.3 x 28.0
const W = 186.3
const H = 28.0
const text = 'Tessivar客户端'
const size = 22
const probe = font.getPath(text, 0, 0, size)
const box = probe.getBoundingBox()
const scale = Math.min((W - 4) / (box.x2 - box.x1), (H - 2) / (box.y2 - box.y1), 1)
const fontSize = size * scale
const path = font.getPath(text, 0, 0, fontSize)
const b = path.getBoundingBox()
const dx = (W - (b.x2 - b.x1)) / 2 - b.x1
const dy = (H - (b.y2 - b.y1)) / 2 - b.y1
const d = font.getPath(text, dx, dy, fontSize).toPathData(2)

const svg = `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="${W}mm" height="${H}mm" viewBox="0 0 ${W} ${H}">
  <title>Tessivar客户端</title>
  <path fill="#ffffff" stroke="#ffffff" stroke-width="0.15" d="${d}"/>
</svg>
`
writeFileSync(new URL('../src/assets/slogan.svg', import.meta.url), svg)
console.log('slogan.svg', svg.length, 'bytes, font size', fontSize.toFixed(2))
