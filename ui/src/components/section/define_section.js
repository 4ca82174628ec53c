// A section component made from its declaration: the frame's binding and check, and a
// card with the section's title and help holding its fields, then its rows. It exposes
// check_resume, so it also works mounted on its own.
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
 * fields       the field table (fields.js) of the section object itself
 * row_fields   the field table of a row, for a row section (new_row makes its new rows)
 * rows_shown   (section) => boolean: the rows show only while it is true
 * after(frame) what the card holds after the fields and rows (a page's own part, or the
 *              whole form of a page that has neither)
 * setup(frame) the page's own start-up, when the component is created, once the frame is bound
 * page         the page's route, when the section is the page: the card ends with the footer
 * switch_label the label of the have_this switch, for a section that can be switched off
 * cols         the grid's columns of the section's fields (default 24)
 * form_id      the form's element id;  form_props: further props of the form
 * card_class   a class of the card
 * the rest     useSection's options
 */
export function define_section({
  name, key, title, help, fields, row_fields, rows_shown, after, setup, page, switch_label, cols,
  form_id, form_props, card_class, ...options
}) {
  return defineComponent({
    name,
    setup(_, { expose }) {
      const frame = useSection(key, options)
      setup?.(frame)
      expose({ check_resume: frame.check_resume })
      const body = () => [
        fields ? h(SectionFields, { fields, model: frame.section, cols }) : null,
        row_fields && (!rows_shown || rows_shown(frame.section)) ? h(SectionRows, { fields: row_fields }) : null,
        after?.(frame),
      ]
      const card = { title, help, page, switchLabel: switch_label, formId: form_id, formProps: form_props, class: card_class }
      return () => h(SectionCard, card, { default: body })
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
