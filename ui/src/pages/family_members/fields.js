// The family table's row fields and help points.
import { required_rule } from '@/lib/form_helpers.js'
import { appellation_rules, on_internal_personnel, outside_detail_rules } from './rules.js'

const outside = (row) => row.is_internal_personnel !== true
const UNSEARCHED = { filterable: false }

export const JOB_PLACEHOLDER = '现在何处任何职（去世的写生前情况，并注明“已故”；无业/务农的写具体所在地）'

export const FAMILY_FIELDS = Object.freeze([
  {
    key: 'appellation',
    label: '称谓',
    widget: 'select',
    options: 'appellation',
    placeholder: '选择称谓',
    span: 8,
    rules: (_row, ctx) => appellation_rules(ctx.section),
  },
  { key: 'name', label: '姓名', placeholder: '姓名', span: 8, rules: [required_rule('姓名')] },
  {
    key: 'is_internal_personnel',
    label: '我系统工作人员',
    widget: 'switch',
    texts: ['是', '否'],
    span: 8,
    props: { size: 'large' },
    on_change: on_internal_personnel,
  },
  {
    key: 'birthday',
    label: '出生年月',
    widget: 'month',
    placeholder: '出生年月',
    span: 8,
    shown: outside,
    props: { 'update-value-on-close': true },
    rules: (_row, ctx) => outside_detail_rules(ctx.section, '出生年月是必填项'),
  },
  {
    key: 'political_outlook',
    label: '政治面貌',
    widget: 'select',
    options: 'political_outlook',
    placeholder: '政治面貌',
    span: 8,
    shown: outside,
    props: UNSEARCHED,
    rules: (_row, ctx) => outside_detail_rules(ctx.section, '政治面貌是必填项'),
  },
  {
    key: 'religious_belief',
    label: '宗教信仰',
    widget: 'select',
    options: 'religious_belief',
    placeholder: '宗教信仰',
    span: 8,
    shown: outside,
    props: UNSEARCHED,
    rules: (_row, ctx) => outside_detail_rules(ctx.section, '宗教信仰是必填项'),
  },
  {
    key: 'job',
    label: '何处何职',
    placeholder: JOB_PLACEHOLDER,
    span: 24,
    shown: outside,
    rules: (_row, ctx) => outside_detail_rules(ctx.section, '现在何处何职是必填项'),
  },
  { key: 'is_china_citizenship', label: '是否中国国籍', widget: 'checkbox', text: '中国国籍', span: 12, shown: outside },
  {
    key: 'is_live_in_china',
    label: '是否中国大陆境内常住居民',
    widget: 'checkbox',
    text: '中国大陆境内常住居民',
    span: 12,
    shown: outside,
  },
  { key: 'foreign_situation', label: '涉外情况', placeholder: '注明其它涉外情况', span: 24, shown: outside },
])

export const FAMILY_HELP = Object.freeze([
  '填写家庭成员',
  { blink: '家庭成员为我系统内部人员的，不要填写在何处任何职等信息，填写将影响录用' },
  {
    text: '现在何处任何职信息（去世的写生前情况，并注明“已故”；无业/务农的写具体所在地）例：',
    items: ['X省X市X县X街道X小区X栋X单元X号居民（务农）', 'X省X市X县X局X处X级主任科员（已故）', 'X省X市X县X乡X村（幼儿）'],
  },
])
