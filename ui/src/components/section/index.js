// The section page frame: see fields.js for the field tables and
// @/composables/useSection.js for the binding, the check and the row operations.
export { default as SectionCard } from './SectionCard.vue'
export { default as SectionFields } from './SectionFields.vue'
export { default as SectionFooter } from './SectionFooter.vue'
export { default as SectionForm } from './SectionForm.vue'
export { default as SectionHelp } from './SectionHelp.vue'
export { default as SectionPages } from './SectionPages.vue'
export { default as SectionRows } from './SectionRows.vue'
export { default as SectionWidget } from './SectionWidget.js'
export { define_pages, define_section } from './define_section.js'
