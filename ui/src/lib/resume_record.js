// The resume record: the unit kept in the store file under its resume hash.
import MD5 from 'crypto-js/md5'
import { HASH_SALT } from '@/settings.js'
import { SECTIONS } from '@/router/sections.js'
import { error_key_of } from '@/lib/section_errors.js'

/** Members of a record in the order of its JSON text; `id` (kept from stored records) last. */
export const RECORD_MEMBERS = Object.freeze([
  'resume_hash',
  'deliver_id',
  'registration_id',
  'created_time',
  'updated_time',
  'public_key_name',
  'deliver_status',
  'deliver_time',
  'hardware_info',
  'resume_doc',
  'id',
])

/** 2000-01-01 00:00 at UTC+8. */
export const DEFAULT_BIRTHDAY = 946656000000

/** MD5 (lower-case hex) of the ID-card number as typed followed by the hash salt. */
export function make_resume_hash(idcard, salt = HASH_SALT) {
  return MD5(String(idcard) + salt).toString()
}

const rows = () => ({ rows: [] })

export function new_resume_doc() {
  return {
    basic_info: {
      job_locals: [null, null, null, null, null],
      job_provinces: [null, null, null, null, null],
      birthday: DEFAULT_BIRTHDAY,
      photo: '',
    },
    curriculum_vitae: rows(),
    student_works: rows(),
    internship_experience: rows(),
    professional_ranking: {},
    honers_awards: rows(),
    school_punishments: rows(),
    career_qualifications: rows(),
    paper_publications: rows(),
    good_at: {},
    overseas_experience: rows(),
    issued_passports: {
      regular_passport: false,
      hongkong_macau_pass: false,
      taiwan_pass: false,
      other_passport: false,
    },
    family_members: { rows: [{}] },
    other_statements: { another_job: false, dismissed: false, criminal_history: false },
    avoidance_situation: { should_avoidance: false, rows: [] },
    personal_commitment: { commitment_text: '', promiser: '' },
    life_photos: [],
  }
}

export function new_resume_record(hash = '', now = Date.now()) {
  return {
    resume_hash: hash ?? '',
    deliver_id: '',
    registration_id: '',
    created_time: now,
    updated_time: now,
    public_key_name: '',
    deliver_status: false,
    deliver_time: 0,
    resume_doc: new_resume_doc(),
  }
}

/**
 * Makes target hold source's members (absent ones become absent), in record order so
 * the JSON text keeps its member order. resume_doc is taken over, not copied.
 */
export function copy_resume_record(source, target) {
  for (const key of RECORD_MEMBERS) delete target[key]
  for (const key of RECORD_MEMBERS) {
    if (source !== null && typeof source === 'object' && Object.hasOwn(source, key) && source[key] !== undefined) {
      target[key] = source[key]
    }
  }
  return target
}

/**
 * The record's JSON text with its members in record order, however they were added to
 * the live object (a member assigned later, such as hardware_info, would otherwise come last).
 */
export function record_json(record) {
  const ordered = {}
  for (const key of RECORD_MEMBERS) {
    if (record !== null && typeof record === 'object' && Object.hasOwn(record, key)) ordered[key] = record[key]
  }
  return JSON.stringify(ordered)
}

/**
 * The error summary keys, each starting with no failures: the sections' keys in document
 * order, and before the first section of each section page the key named after the page
 * (a page of two sections writes nothing to its own).
 */
export const ERROR_KEYS = Object.freeze([
  ...new Set(
    Object.keys(new_resume_doc()).flatMap((member) => {
      const key = error_key_of(member)
      const page = SECTIONS.find((section) => section.keys.includes(key))
      return page ? [page.path, key] : [key]
    }),
  ),
])

export const NO_PHOTO_TEXT = '没有上传照片'

export function new_resume_errors() {
  const errors = {}
  for (const key of ERROR_KEYS) {
    errors[key] = key === 'life_photos' ? { count: 0, errors_text: NO_PHOTO_TEXT } : { count: 0, errors: [] }
  }
  return errors
}

export function total_error_count(errors) {
  let total = 0
  for (const key of ERROR_KEYS) total += Number(errors?.[key]?.count) || 0
  return total
}
