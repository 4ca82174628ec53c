// A section component made from its declaration: the frame's binding and check, and a
// card with the section's title and help holding its rows (a row section) or its fields
// (an object section). It exposes check_resume, so it also works mounted on its own.
import { defineComponent, h, ref } from 'vue'
import { useSection } from '@/composables/useSection.js'
import SectionCard from './SectionCard.vue'
import SectionFields from './SectionFields.vue'
import SectionPages from './SectionPages.vue'
import SectionRows from './SectionRows.vue'

/**
 * name         the component's name
 * key          the section's key in the ResumeDoc
 * title, help  the card's title and help points
 * fields       the field table (fields.js) of a row, or of the section itself
 * page         the page's route, when the section is the page: the card ends with the footer
 * switch_label the label of the have_this switch, for a section that can be switched off
 * cols         the grid's columns of an object section (default 24)
 * the rest     useSection's options; new_row makes it a row section
 */
export function define_section({ name, key, title, help, fields, page, switch_label, cols, ...options }) {
  return defineComponent({
    name,
    setup(_, { expose }) {
      const frame = useSection(key, options)
      expose({ check_resume: frame.check_resume })
      const body = options.new_row
        ? () => h(SectionRows, { fields })
        : () => h(SectionFields, { fields, model: frame.section, cols })
      return () => h(SectionCard, { title, help, page, switchLabel: switch_label }, { default: body })
    },
  })
}

/**
 * A page of several sections (SectionPages) as a component named `name`, whose
 * check_resume checks each of its sections.
 */
export function define_pages({ name, page, sections, check_on_mount = false }) {
  return defineComponent({
    name,
    setup(_, { expose }) {
      const pages = ref(null)
      expose({ check_resume: () => pages.value?.check_resume() })
      return () => h(SectionPages, { ref: pages, page, sections, checkOnMount: check_on_mount })
    },
  })
}
