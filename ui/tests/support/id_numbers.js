// Builds 18-character ID numbers for tests with the check character computed here,
// independently of the code under test.
const WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
const CHECKS = '10X98765432'

export function check_char(first17) {
  let sum = 0
  for (let i = 0; i < 17; i++) sum += Number(first17[i]) * WEIGHTS[i]
  return CHECKS[sum % 11]
}

/** region: 6 digits, birth: "YYYYMMDD", seq: 3 digits. */
export function make_id(region, birth, seq = '123') {
  const first17 = `${region}${birth}${seq}`
  return first17 + check_char(first17)
}

/** The same number with a wrong check character. */
export function with_wrong_check(id) {
  const right = id[17]
  const wrong = right === '0' ? '1' : '0'
  return id.slice(0, 17) + wrong
}

const pad = (n, w) => String(n).padStart(w, '0')
export const ymd = (y, m, d) => `${pad(y, 4)}${pad(m, 2)}${pad(d, 2)}`
