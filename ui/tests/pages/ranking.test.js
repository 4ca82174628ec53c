import { describe, expect, it } from 'vitest'
import { gpa_message, percent, rank_message, ranking_step } from '@/pages/basic_info/ranking.js'

describe('ranking percentages', () => {
  it.each([
    ['GPA 4.0 of 5.0', { gpa_score: 4.0, gpa_total: 5.0 }, 80, 100],
    ['GPA 3.5 of 4.0', { gpa_score: 3.5, gpa_total: 4.0 }, 87.5, 100],
    ['rank 5 of 120', { ranking: 5, total: 120 }, 0, 4.17],
    ['rank 1 of 3 rounds down', { ranking: 1, total: 3 }, 0, 33.33],
    ['rank 2 of 3 rounds up', { ranking: 2, total: 3 }, 0, 66.67],
    ['a half rounds upward', { ranking: 1, total: 32 }, 0, 3.13],
    ['just under a half rounds down', { ranking: 1, total: 20001 }, 0, 0],
    ['rank 0 of 0', { ranking: 0, total: 0 }, 0, 100],
    ['empty ranking', {}, 0, 100],
    ['cleared inputs read 0', { gpa_score: null, gpa_total: null, ranking: null, total: null }, 0, 100],
    ['a positive number over 0', { gpa_score: 3, gpa_total: 0, ranking: 3, total: 0 }, 100, 100],
    ['a cleared total under a score', { gpa_score: 3, gpa_total: null }, 100, 100],
    ['score above total clamps to 100', { gpa_score: 5, gpa_total: 4, ranking: 130, total: 120 }, 100, 100],
    ['a negative value clamps to 0', { gpa_score: -1, gpa_total: 4, ranking: -3, total: 120 }, 0, 0],
    ['absent total', { gpa_score: 3 }, 0, 100],
  ])('%s', (_name, section, gpa, rank) => {
    ranking_step(section)
    expect(section.gpa_percent).toBe(gpa)
    expect(section.ranking_percent).toBe(rank)
  })

  it('answers the fallback only for what is not a number', () => {
    expect(percent(undefined, 1, 42)).toBe(42)
    expect(percent(0, 0, 42)).toBe(42)
    expect(percent(0, 5, 42)).toBe(0)
  })
})

describe('pair rules', () => {
  it.each([
    [{ gpa_total: 4, gpa_score: 4.5 }, 'GPA总分必须大于得分'],
    [{ gpa_total: 4, gpa_score: 4 }, ''],
    [{ gpa_total: 4.5, gpa_score: 4 }, ''],
    [{ gpa_total: 0, gpa_score: 4 }, ''],
    [{ gpa_total: null, gpa_score: 4 }, ''],
    [{ gpa_score: 4 }, ''],
  ])('gpa %j', (section, message) => {
    expect(gpa_message(section)).toBe(message)
  })

  it.each([
    [{ total: 100, ranking: 101 }, '排名总人数必须大于排名'],
    [{ total: 100, ranking: 100 }, ''],
    [{ total: 100, ranking: 0 }, ''],
    [{ ranking: 5 }, ''],
  ])('rank %j', (section, message) => {
    expect(rank_message(section)).toBe(message)
  })
})
