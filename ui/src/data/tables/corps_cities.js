// The divisions of the Xinjiang Production and Construction Corps with their cities,
// offered under the Corps node of both city trees.
export const corps_name = Object.freeze({ full: '新疆建设兵团', short: '新疆兵团' })

export const corps_cities = Object.freeze([
  '第一师阿拉尔市', '第二师铁门关市', '第三师图木舒克市', '第四师可克达拉市', '第五师双河市', '第六师五家渠市',
  '第七师胡杨河市', '第八师石河子市', '第九师白杨市', '第十师北屯市', '第十三师新星市', '第十四师昆玉市',
])
