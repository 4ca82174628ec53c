// The two sections of the outbound_info page, each a component of its own.
import { define_section } from '@/components/section/define_section.js'
import { period_row } from '@/components/section/common_fields.js'
import { OVERSEAS_FIELDS, OVERSEAS_HELP, PASSPORT_FIELDS, PASSPORT_HELP } from './fields.js'

// No field has a rule: its check always writes count 0.
export const IssuedPassports = define_section({
  name: 'IssuedPassports',
  key: 'issued_passports',
  title: '出国（境）证件',
  help: PASSPORT_HELP,
  fields: PASSPORT_FIELDS,
  cols: 4,
})

export const OverseasExperience = define_section({
  name: 'OverseasExperience',
  key: 'overseas_experience',
  title: '出国（境）经历',
  help: OVERSEAS_HELP,
  row_fields: OVERSEAS_FIELDS,
  new_row: period_row(2010),
  switch_label: '是否有出国（境）经历',
  // Turning the switch off checks through the change of rows alone.
  off_check_delay: null,
})
