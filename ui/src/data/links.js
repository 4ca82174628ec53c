// The examination-policy page offered on the login screen (opened in the system's browser).
export const EXAM_POLICY_URL = 'http://www.scs.gov.cn/'
