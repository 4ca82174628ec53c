// The examination-policy page offered on the login screen (opened in the system's browser).
export const EXAM_POLICY_URL = 'http://www.scs.gov.cn/'

// Where the overseas-experience help box sends the candidate to look up past journeys.
export const IMMIGRATION_URL = 'https://www.nia.gov.cn/'
