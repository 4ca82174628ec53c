// The four declarations, each a yes-or-no switch with its label above it.
const declaration = (key, label) => ({
  key,
  label,
  widget: 'switch',
  texts: ['是', '否'],
  span: 24,
  item: { 'label-placement': 'top' },
})

export const STATEMENT_FIELDS = Object.freeze([
  declaration('forign_passport', '是否持有国境外永久居留身份证、永久居民身份证以及护照'),
  declaration('another_job', '是否已经与其他单位签有工作合同或协议，或在其他单位工作且尚未办清离职手续'),
  declaration('dismissed', '是否曾被其他单位惩戒、开除、辞退'),
  declaration('criminal_history', '是否有违法、违纪或其他不良行为'),
])
