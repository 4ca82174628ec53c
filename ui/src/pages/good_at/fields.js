// Hobbies and skills: one text of one hobby per line, with a tag per line under it.

export const HOBBY_FIELDS = Object.freeze([
  {
    key: 'hobbies',
    label: '兴趣爱好',
    widget: 'textarea',
    placeholder:
      '请填写个人的兴趣爱好以及获得的荣誉，如跑步、国家二级运动员、获得XX杯冠军、篮球、校队主力球员，获得XX比赛第一名等',
    props: { maxlength: 500, showCount: true, autosize: { minRows: 3, maxRows: 10 }, clearable: false },
    item: { 'label-placement': 'top' },
  },
])

/** One tag per line of the text, empty lines too; none while there is no text at all. */
export function hobby_tags(hobbies) {
  return typeof hobbies === 'string' ? hobbies.split('\n') : []
}

export const HOBBY_HELP = Object.freeze([
  '请填写个人的兴趣爱好以及相应的能力证明，请按照“跑步：国家二级运动员”、“篮球：校队主力球员，获得XX比赛冠军”等体例填写。',
  '每填写一个方面的兴趣爱好后按“回车”键，换行填写下一方面。',
])
