// The short fixed lists of the section pages, as the texts their entries show and store.
export const short_lists = Object.freeze({
  yesno: ['是', '否'],
  haveornot: ['无', '有'],
  job_hq: ['总部机关（北京）', '总部机关（苏杭）', '不报考总部'],
  job_hq_institution: ['总部事业单位（北京）', '不报考总部事业单位'],
  gender: ['男', '女'],
  political_outlook: ['中共党员', '中共预备党员', '共青团员', '民主党派', '群众'],
  // Highest first: the basic-information page compares degrees by this order.
  education_degree: ['研究生（博士）', '研究生（硕士）', '大学本科', '大学专科'],
  degree_level: ['学士', '硕士', '博士', '无'],
  comply_adjustment: ['服从调剂', '不服从调剂'],
  marital_status: ['未婚', '已婚', '离异', '丧偶', '复婚', '再婚'],
  religious_belief: ['无', '道教', '佛教', '伊斯兰教', '天主教', '基督教', '其他'],
  color_weakness: ['无', '色弱', '色盲'],
  disability: ['无', '视力残疾', '听力残疾', '言语残疾', '智力残疾', '肢体残疾', '精神残疾', '多重残疾'],
  chronic_disease: ['无', '有'],
  surgical_history: ['无此情况', '有，现已痊愈', '有，正在康复'],
  student_work_level: ['全国学联', '省级学联', '市级学联', '校级组织', '院系级组织', '班级组织'],
  training_method: ['统招统分', '定向培养', '委托培养', '第二学士学位', '贯通制', '其他'],
  honor_level: ['校级奖励', '市级奖励', '省部级奖励', '国家级奖励', '国际级奖励'],
  punishment_type: ['警告', '严重警告', '记过', '留校察看', '开除学籍', '其他'],
  location_type: ['境内', '境外'],
  basic_education_period: ['小学生', '初中生', '高中生'],
  higher_education_period: ['大学专科', '大学本科', '研究生（硕士）', '研究生（博士）'],
  qualification_status: ['有效', '失效'],
  organization_type: ['党政机关', '事业单位', '国有企业', '私营企业', '外（合）资企业', '社会团体', '国际组织', '其它'],
  oversea_reason_type: ['公派留学', '因私留学', '校际交换', '工作（因私）', '工作（因公）', '旅游', '探亲', '医疗', '参赛', '其他'],
  passport_type: ['普通护照', '外交护照', '公务护照', '往来港澳通行证', '往来台湾通行证'],
  appellation: ['父亲', '母亲', '继父', '继母', '丈夫', '妻子', '哥哥', '弟弟', '姐姐', '妹妹', '儿子', '女儿', '无'],
  relative: [
    '夫妻', '祖父母', '外祖父母', '父母', '子女', '孙子女', '外孙子女', '伯叔姑舅姨', '兄弟姐妹', '堂兄弟姐妹',
    '表兄弟姐妹', '侄子女', '甥子女', '其他近姻亲关系',
  ],
  sino_foreign: ['中外合作办学', '非中外合作办学'],
  associate_to_bachelor: ['专升本', '非专升本'],
  full_time: ['全日制', '非全日制'],
  minority_test: ['民考汉', '非民考汉'],
})

// The curriculum-vitae status shows a longer label for basic education than it stores.
export const vitae_status = Object.freeze([
  ['基础教育（小学、初中、高中）', '基础教育'],
  ['高等教育', '高等教育'],
  ['复习备考', '复习备考'],
  ['工作', '工作'],
  ['三支一扶', '三支一扶'],
  ['大学生参军入伍', '大学生参军入伍'],
  ['待业', '待业'],
])

// The disciplines a degree is awarded in, as the degree-category field offers them.
export const degree_disciplines = Object.freeze([
  '哲学', '经济学', '法学', '教育学', '文学', '历史学', '理学', '工学', '农学', '医学', '军事学', '管理学', '艺术学',
])
