// The five steps of the application, shared by the header links and the step bar.
export const STEPS = Object.freeze([
  { path: '/commitment', title: '本人承诺', description: '做出如实填报的承诺' },
  { path: '/resume_info', title: '填写简历', description: '填写机关报名所需的简历' },
  { path: '/request_number', title: '报名申请', description: '申请国考报名序号' },
  { path: '/resume_check', title: '检查核对', description: '认真检查核对填报的各项信息' },
  { path: '/resume_submit', title: '提交简历', description: '提交完成填报的简历信息' },
])

/** 1 to 5 for the step whose path begins the current path; 0 when none does. */
export function current_step(current_path) {
  const index = STEPS.findIndex((step) => current_path.startsWith(step.path))
  return index + 1
}
