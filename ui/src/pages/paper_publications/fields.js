// Published papers and research topics: the row fields and help points.
import { required_rule } from '@/lib/form_helpers.js'

const text = (key, label, placeholder, span, rule) => ({ key, label, placeholder, span, rules: [required_rule(rule)] })

export const PAPER_FIELDS = Object.freeze([
  text('name', '文章名称', '文章名称', 16, '文章名称'),
  {
    key: 'author_order',
    label: '作者排序',
    widget: 'number',
    placeholder: '作者在文章中的排序',
    span: 8,
    // Any number from 0 up, fractions too; 0 still fails the rule.
    props: { min: 0 },
    rules: [required_rule('作者排序')],
  },
  text('journal', '期刊（会议）名称', '期刊名称', 16, '期刊名称'),
  text('issue_number', '期刊刊号（会议年月）', '期刊刊号', 8, '期刊刊号'),
])

export const new_paper = () => ({ author_order: 1 })

export const PAPER_HELP = Object.freeze([
  '填写自己发表文章课题方面的信息。',
  '填写期刊（会议）名称一栏时，需打括号注明期刊级别和影响因子。',
  { text: '例：', items: ['《XXX》，第几作者，发表于《经济研究》（核心，12.577）201X年第X期'] },
])
