// Colleges and campuses of the schools that offer them as choices; any other school
// gets text inputs. Only entries we could confirm are listed: of 天津科技大学's fifteen
// colleges we know the first and the last name, so the department list offers those
// two and "其他" for the rest.
export const college_map = Object.freeze({
  天津科技大学: Object.freeze(['机械工程学院', '天津职业大学联合培养']),
})

export const campus_map = Object.freeze({
  天津科技大学: Object.freeze(['滨海校区', '河西校区']),
  合肥工业大学: Object.freeze(['翡翠湖校区', '屯溪路校区', '宣城校区']),
})
