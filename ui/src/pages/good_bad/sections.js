// The two sections of the good_bad page, each a component of its own.
import { define_section } from '@/components/section/define_section.js'
import { month_row } from '@/components/section/common_fields.js'
import { HONOUR_FIELDS, HONOUR_HELP, PUNISHMENT_FIELDS, PUNISHMENT_HELP } from './fields.js'

export const HonorsAwards = define_section({
  name: 'HonorsAwards',
  key: 'honers_awards',
  title: '奖励情况',
  help: HONOUR_HELP,
  row_fields: HONOUR_FIELDS,
  new_row: month_row(2022),
  switch_label: '是否有获得奖励的情况',
})

export const SchoolPunishments = define_section({
  name: 'SchoolPunishments',
  key: 'school_punishments',
  title: '处分情况',
  help: PUNISHMENT_HELP,
  row_fields: PUNISHMENT_FIELDS,
  new_row: month_row(2022),
  switch_label: '是否有获得处分的情况',
})
