// Base64 of the bytes that cross the bridge. Backups of tens of megabytes cross
// here, so the work goes through typed arrays and lookup tables: no string grows
// by concatenation and no call is made per character. fromBase64InPieces does the
// same work a few megabytes at a time, with the page free in between.

import { inPieces } from './pieces.js';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const PAD = 61; // '='
const DIGIT = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
// Indexed by any UTF-16 code unit, so that no lookup falls outside the table.
const VALUE = new Int8Array(65536).fill(-1);
for (let i = 0; i < 64; i++) VALUE[DIGIT[i]] = i;

// ASCII bytes to a string in one native pass.
const ascii = new TextDecoder('latin1');

// Pieces of whole groups: 4 characters in, 3 bytes out.
const CHARS_A_PIECE = 4 << 20;

export function toBase64(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const n = u8.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let i = 0;
  let j = 0;
  for (; i + 2 < n; i += 3) {
    const v = (u8[i] << 16) | (u8[i + 1] << 8) | u8[i + 2];
    out[j++] = DIGIT[v >> 18];
    out[j++] = DIGIT[(v >> 12) & 63];
    out[j++] = DIGIT[(v >> 6) & 63];
    out[j++] = DIGIT[v & 63];
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (u8[i] << 16) | (two ? u8[i + 1] << 8 : 0);
    out[j++] = DIGIT[v >> 18];
    out[j++] = DIGIT[(v >> 12) & 63];
    out[j++] = two ? DIGIT[(v >> 6) & 63] : PAD;
    out[j++] = PAD;
  }
  return ascii.decode(out);
}

const notBase64 = () => new Error('the text is not Base64');

// Standard alphabet, padding required; throws on anything else.
function decoder(text) {
  const n = text.length;
  if (n % 4 !== 0) throw notBase64();
  const pad = n === 0 ? 0 : text.charCodeAt(n - 1) !== PAD ? 0 : text.charCodeAt(n - 2) !== PAD ? 1 : 2;
  const out = new Uint8Array((n / 4) * 3 - pad);
  const whole = pad ? n - 4 : n;
  return {
    whole,
    // Characters [from, to) of the whole groups.
    groups(from, to) {
      for (let i = from, j = (from / 4) * 3; i < to; i += 4) {
        const a = VALUE[text.charCodeAt(i)];
        const b = VALUE[text.charCodeAt(i + 1)];
        const c = VALUE[text.charCodeAt(i + 2)];
        const d = VALUE[text.charCodeAt(i + 3)];
        if ((a | b | c | d) < 0) throw notBase64();
        const v = (a << 18) | (b << 12) | (c << 6) | d;
        out[j++] = v >> 16;
        out[j++] = (v >> 8) & 255;
        out[j++] = v & 255;
      }
    },
    finish() {
      if (pad) {
        const a = VALUE[text.charCodeAt(whole)];
        const b = VALUE[text.charCodeAt(whole + 1)];
        const c = pad === 1 ? VALUE[text.charCodeAt(whole + 2)] : 0;
        if ((a | b | c) < 0) throw notBase64();
        const v = (a << 18) | (b << 12) | (c << 6);
        let j = (whole / 4) * 3;
        out[j++] = v >> 16;
        if (pad === 1) out[j++] = (v >> 8) & 255;
      }
      return out;
    },
  };
}

export function fromBase64(text) {
  const d = decoder(text);
  d.groups(0, d.whole);
  return d.finish();
}

export async function fromBase64InPieces(text) {
  const d = decoder(text);
  await inPieces(d.whole, d.groups, CHARS_A_PIECE);
  return d.finish();
}
