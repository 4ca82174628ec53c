/*
 * Tests the formatters and build_form_params, which turn a resume document's JSON into named text
 * fields of a form. Formatting starts from make_form_params and then fills fields by key. The
 * cases pin down fallbacks for missing or wrong-typed values, date text at UTC+8, and how rows of
 * each section are joined into lines. A bad date in most places throws DateError and fails the
 * whole build.
 */
#include "form_params.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quorvane::pdf {
namespace {

// Builds the fields for one JSON text; each test reads fields by key from the result.
FormParams params_of(const std::string& json) {
  FormParams p = make_form_params();
  build_form_params(Json::parse(json), p);
  return p;
}

// One JSON literal with its expected integer form and number form.
struct FormatCase {
  const char* json;
  const char* integer;
  const char* number;
};

// Only a value stored as an integer has an integer form, so 175.0 and 1e3 give "0". The number
// form is plain decimal with no exponent: 1e21 is written out with 21 zeros. 9223372036854775807
// becomes 9223372036854775808 in the number form because that value is 2^63.
TEST(PdfFormatters, IntegerAndNumberForms) {
  const FormatCase cases[] = {
      {"175", "175", "175"},
      {"-42", "-42", "-42"},
      {"175.0", "0", "175"},
      {"1e3", "0", "1000"},
      {"87.5", "0", "87.5"},
      {"4.17", "0", "4.17"},
      {"0.3333333333333333", "0", "0.3333333333333333"},
      {"1e21", "0", "1000000000000000000000"},
      {"1e-7", "0", "0.0000001"},
      {"9223372036854775807", "9223372036854775807", "9223372036854775808"},
      {"9223372036854775808", "0", "9223372036854775808"},
      {"18446744073709551616", "0", "18446744073709551616"},
      {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
      {"\"175\"", "0", "0"},
      {"null", "0", "0"},
      {"true", "0", "0"},
      {"[1]", "0", "0"},
      {"{}", "0", "0"},
      {"-0.0", "0", "0"},
  };
  // Each literal is checked against both formatters.
  for (const auto& c : cases) {
    const Json v = Json::parse(c.json);
    EXPECT_EQ(format_integer(v), c.integer) << c.json;
    EXPECT_EQ(format_number(v), c.number) << c.json;
  }
}

// One value in milliseconds, a style name and the expected text.
struct DateCase {
  const char* json;
  const char* style;
  const char* text;
};

// 946656000000 ms is 946656000 s, which is 946684800 (2000-01-01 00:00 UTC) minus 28800, so it is
// midnight on 2000-01-01 at UTC+8. Values that are not integers (a float, a string, null) are read
// as 0, which gives 1970-01-01. Style names are exact, so "Day" and "" give empty text.
TEST(PdfFormatters, DatesAtUtcPlus8) {
  const DateCase cases[] = {
      {"946656000000", "day", "2000年1月1日"},
      {"946656000000", "month", "2000年1月"},
      {"946656000000", "month1", "2000.1"},
      {"946656000000", "year", "2000"},
      {"946655999999", "day", "1999年12月31日"},
      {"-28800000", "day", "1970年1月1日"},
      {"-28801000", "day", "1969年12月31日"},
      {"-1000", "day", "1970年1月1日"},
      {"946656000000.0", "day", "1970年1月1日"},
      {"\"946656000000\"", "month1", "1970.1"},
      {"null", "day", "1970年1月1日"},
      {"946656000000", "Day", ""},
      {"946656000000", "", ""},
      {"951753600000", "day", "2000年2月29日"},
      {"-2208988800000", "day", "1900年1月1日"},
      {"253402271999000", "day", "9999年12月31日"},
      // Beyond 2262 the arithmetic stays exact.
      {"9223372036854775807", "year", "292278994"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_date_ms(Json::parse(c.json), c.style), c.text) << c.json << " " << c.style;
  // Negative values that are not whole seconds throw; whole-second negatives such as -1000 above
  // do not.
  EXPECT_THROW(format_date_ms(Json(-1), "day"), DateError);
  EXPECT_THROW(format_date_ms(Json(-28800001), "year"), DateError);
}

TEST(PdfFormatters, DatesIgnoreTheMachineZone) {
  // The value is copied because setenv may invalidate the pointer returned by getenv.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles", "UTC"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    EXPECT_EQ(format_date_ms(Json(946656000000LL), "day"), "2000年1月1日") << zone;
    // Local midnight of 2000-01-01 at UTC+9 is the evening before at UTC+8.
    EXPECT_EQ(format_date_ms(Json(946652400000LL), "day"), "1999年12月31日") << zone;
  }
  // The caller's TZ is put back, or removed if it was unset, so later tests see the zone they
  // started with.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// The text after the slash of "method" is followed by a space and "level". An entry that is not an
// object, or has fields that are not strings, still gives " ".
TEST(PdfFormatters, LanguageAbilities) {
  const Json list = Json::parse(
      R"([{"method":"英语/大学英语六级","level":"550"},{"method":"日语","level":"N2"},{"method":"英语/","level":"良好"},3,{"method":5}])");
  EXPECT_EQ(format_language_abilities(list),
            (std::vector<std::string>{"大学英语六级 550", "日语 N2", " 良好", " ", " "}));
  // A value that is not a list gives no entries.
  EXPECT_TRUE(format_language_abilities(Json::object()).empty());
}

// Documents that are not objects, and sections of the wrong type, all give the same fallback
// fields.
TEST(PdfBasicInfoParams, EmptyDocumentFallbacks) {
  for (const char* doc : {"{}", "[]", "3", R"({"basic_info":"x","professional_ranking":[]})"}) {
    const FormParams p = params_of(doc);
    for (const char* key : {"registration_id", "photo", "job_hq", "job_provinces_1", "job_provinces_5", "name",
                            "native_place", "university", "major", "language_ability", "surgical_history"})
      EXPECT_EQ(p.at(key), "") << doc << " " << key;
    // The phone field always carries two commas, even when empty.
    EXPECT_EQ(p.at("mobile_phone"), ",,");
    EXPECT_EQ(p.at("height"), "0 Cm");
    EXPECT_EQ(p.at("weight"), "0 Kg");
    EXPECT_EQ(p.at("birthday"), "1970年1月1日");
    EXPECT_EQ(p.at("date_of_join"), "1970.1");
    // The degree and the level are joined by two spaces, so both empty gives "  ".
    EXPECT_EQ(p.at("highest_education_degree"), "  ");
    EXPECT_EQ(p.at("professional_ranking"), " 绩点： 0/0 0%；       排名： 0/0 0%");
    EXPECT_EQ(p.at("family_members"),
              "称谓\t姓名\t出生年月\t政治面貌\t宗教信仰\t现在何处任何职（去世的写生前情况，并注明“已故”）；"
              "无业/务农的写具体所在地\t是否有涉外情况（如有请注明）\n");
    // The header line of the family table alone is 209 bytes, which lets later tests show that no
    // row was added.
    EXPECT_EQ(p.at("family_members").size(), 209U);
    EXPECT_EQ(p.at("commitment"), kCommitmentText);
  }
}

TEST(PdfBasicInfoParams, FieldRules) {
  const FormParams p = params_of(R"({"basic_info":{
      "hukou_location":"河北省/石家庄市/长安区","place_of_origin":"北京市/海淀区",
      "native_place_province":"北京","native_place_city":"北京","native_place":"ignored",
      "major":"工学/计算机类/其他","major_name":"智能制造",
      "job_provinces":["河北",null],"mobile_phone":"13800138000","height":"175","weight":60.5,
      "education_degree":"研究生","degree_level":"硕士",
      "language_ability":[{"method":"英语/大学英语六级","level":"550"},{"method":"日语","level":"N2"}],
      "university":"其他","university_name":"某某学院"},
    "professional_ranking":{"gpa_score":3.5,"gpa_total":4,"gpa_percent":87.5,"ranking":5,"total":120,"ranking_percent":4.17}})");
  // The slash-separated regions are joined with no separator.
  EXPECT_EQ(p.at("hukou_location"), "河北省石家庄市长安区");
  EXPECT_EQ(p.at("place_of_origin"), "北京市海淀区");
  // The province and the city replace the given native_place.
  EXPECT_EQ(p.at("native_place"), "北京北京");
  // A major whose last segment is 其他 gets major_name after ", ".
  EXPECT_EQ(p.at("major"), "工学/计算机类/其他, 智能制造");
  EXPECT_EQ(p.at("job_provinces_1"), "河北");
  EXPECT_EQ(p.at("job_provinces_2"), "");
  EXPECT_EQ(p.at("mobile_phone"), "13800138000,,");
  // The string "175" and the float 60.5 both give 0, as only integer JSON values count; see the
  // numeric 175 below.
  EXPECT_EQ(p.at("height"), "0 Cm");
  EXPECT_EQ(p.at("weight"), "0 Kg");
  EXPECT_EQ(p.at("highest_education_degree"), "研究生  硕士");
  EXPECT_EQ(p.at("language_ability"), "大学英语六级 550; 日语 N2");
  // A university of 其他 is replaced by university_name; without a name, 其他 stays.
  EXPECT_EQ(p.at("university"), "某某学院");
  EXPECT_EQ(p.at("professional_ranking"), " 绩点： 3.5/4 87.5%；       排名： 5/120 4.17%");

  EXPECT_EQ(params_of(R"({"basic_info":{"major":"其他","major_name":"x"}})").at("major"), "其他, x");
  EXPECT_EQ(params_of(R"({"basic_info":{"major":"其他学科类","major_name":"x"}})").at("major"), "其他学科类");
  EXPECT_EQ(params_of(R"({"basic_info":{"native_place_province":"河北"}})").at("native_place"), "河北");
  EXPECT_EQ(params_of(R"({"basic_info":{"height":175}})").at("height"), "175 Cm");
  EXPECT_EQ(params_of(R"({"basic_info":{"university":"北京大学","university_name":"北京大学"}})").at("university"),
            "北京大学");
  EXPECT_EQ(params_of(R"({"basic_info":{"university":"其他"}})").at("university"), "其他");
  // job_provinces must be a list, and a null in it gives an empty field.
  EXPECT_EQ(params_of(R"({"basic_info":{"job_provinces":"河北"}})").at("job_provinces_1"), "");
  EXPECT_EQ(params_of(R"({"basic_info":{"language_ability":{"method":"a"}}})").at("language_ability"), "");
}

// A bad date, whether in basic_info or in a row section, throws out of build_form_params.
TEST(PdfBasicInfoParams, BadDateFailsTheWholeBuild) {
  FormParams p = make_form_params();
  EXPECT_THROW(build_form_params(Json::parse(R"({"basic_info":{"birthday":-1}})"), p), DateError);
  EXPECT_THROW(build_form_params(Json::parse(R"({"honers_awards":{"rows":[{"date":-1500}]}})"), p), DateError);
}

// 1441036800000 ms is 2015-09-01 00:00 at UTC+8 and 1559318400000 ms is 2019-06-01, shown in month
// style. Only the row with 非全日制 and 民考汉 gets the parenthesis.
TEST(PdfRowParams, CurriculumVitae) {
  const std::string row =
      R"("from_to":[1441036800000,1559318400000],"location":"北京市/海淀区","status":"高等教育","school_name":"北京大学",
         "major_name":"法学","education_period":"大学本科","sino_foreign":"非中外合作办学","associate_to_bachelor":"非专升本")";
  const FormParams p = params_of(R"({"curriculum_vitae":{"rows":[{)" + row +
                                 R"(,"full_time":"非全日制","minority_test":"民考汉"},{)" + row +
                                 R"(,"full_time":"全日制","minority_test":"非民考汉"}]}})");
  EXPECT_EQ(p.at("curriculum_vitae"),
            "2015年9月 - 2019年6月,  北京市海淀区,北京大学 法学 大学本科（非全日制 民考汉）\n"
            "2015年9月 - 2019年6月,  北京市海淀区,北京大学 法学 大学本科");

  // What follows the comma depends on status: 待业 shows itself, 基础教育 shows school and period, 三支一扶
  // shows place and title, and other or non-string statuses show nothing.
  struct Case {
    const char* row;
    const char* line;
  } cases[] = {
      {R"({"location":"a/b","status":"待业"})", "1970年1月 - 1970年1月,  ab,待业"},
      {R"({"location":"a","status":"旅行"})", "1970年1月 - 1970年1月,  a,"},
      {R"({"location":"a","status":3})", "1970年1月 - 1970年1月,  a,"},
      {R"({"status":"基础教育","school_name":"一中","education_period":"高中"})", "1970年1月 - 1970年1月,  ,一中 高中"},
      {R"({"status":"三支一扶","place_of_work":"某县","work_title":"支教"})", "1970年1月 - 1970年1月,  ,三支一扶 某县 支教"},
      {"7", "1970年1月 - 1970年1月,  ,"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(params_of(std::string(R"({"curriculum_vitae":{"rows":[)") + c.row + "]}}").at("curriculum_vitae"), c.line)
        << c.row;
}

TEST(PdfRowParams, RowSectionsOfOneDocument) {
  const FormParams p = params_of(R"({
    "student_works":{"rows":[{},{"from_to":[1441036800000,1559318400000],"university_name":"北大","level":"校级","title":"主席"}]},
    "internship_experience":{"rows":[{"organization":"法院","job":"助理"}]},
    "honers_awards":{"have_this":false,"rows":[{"date":1640966400000,"university_name":"北大","honor_name":"奖学金","honor_level":"国家级"}]},
    "school_punishments":{"rows":[{"date":1640966400000,"university_name":"北大","reason":"迟到","punishment_type":"警告"}]},
    "career_qualifications":{"rows":[{"name":"A证"},{"name":"B\nC"}]},
    "paper_publications":{"rows":[{"name":"论文","author_order":2,"journal":"经济研究","issue_number":"2023-05"},
                                  {"name":"论文","journal":"j"},{"name":"n","author_order":"第一","journal":"j"},
                                  {"name":"n","author_order":1.5}]},
    "good_at":{"hobbies":"篮球\n书法\n"},
    "overseas_experience":{"rows":[{"country":"日本","place":"东京","reason":"工作交流","organization":"某社","title":"研究员","person_together":"无"},
                                   {"country":"美国","place":"纽约","reason":"学术会议","organization":"x","school":"y","person_together":""},
                                   {"reason":"校际交换","school":"东大"}]},
    "issued_passports":{"regular_passport":true,"hongkong_macau_pass":"true","taiwan_pass":true,"other_passport":1},
    "other_statements":{"forign_passport":true,"dismissed":true,"criminal_history":false},
    "avoidance_situation":{"should_avoidance":true,"rows":[{"name":"甲","relative":"舅舅"},{"name":"乙","relative":"表哥"}]}
  })");
  // An empty row still gives the default dates and three blank fields separated by spaces.
  EXPECT_EQ(p.at("student_works"), "1970年1月 - 1970年1月,   \n2015年9月 - 2019年6月, 北大 校级 主席");
  EXPECT_EQ(p.at("internship_experience"), "1970年1月 - 1970年1月, 法院 助理");
  // have_this false does not drop the rows; 1640966400000 ms falls in 2022 at UTC+8.
  EXPECT_EQ(p.at("honers_awards"), "2022年，在北大，获奖学金，国家级");
  EXPECT_EQ(p.at("school_punishments"), "在2022年，在北大, 因迟到，给予警告处分");
  EXPECT_EQ(p.at("career_qualifications"), "A证\nB\nC");
  // author_order is printed as it is, whether an integer, a string or 1.5; a missing value leaves
  // "第作者".
  EXPECT_EQ(p.at("paper_publications"),
            "《论文》, 第2作者，发表于《经济研究》第2023-05期\n《论文》, 第作者，发表于《j》第期\n"
            "《n》, 第第一作者，发表于《j》第期\n《n》, 第1.5作者，发表于《》第期");
  // Each newline in hobbies becomes "； ".
  EXPECT_EQ(p.at("good_at"), "篮球； 书法； ");
  // The fields shown depend on reason: 工作交流 shows organization and title, 校际交换 shows school, and
  // 学术会议 shows neither.
  EXPECT_EQ(p.at("overseas_experience"),
            "1970年1月 - 1970年1月, 日本 东京 工作交流 某社 研究员 同行人：无\n"
            "1970年1月 - 1970年1月, 美国 纽约 学术会议  同行人：\n"
            "1970年1月 - 1970年1月,   校际交换 东大 同行人：");
  // Only the boolean true counts; the string "true" and the number 1 do not.
  EXPECT_EQ(p.at("issued_passports"), "普通护照；往来台湾通行证");
  EXPECT_EQ(p.at("other_statements"), "持有国境外永久居留身份证、永久居民身份证以及护照；曾被其他单位惩诫、开除、辞退");
  EXPECT_EQ(p.at("avoidance_situation"), "甲（舅舅）; 乙（表哥）");
  // should_avoidance false empties the field even when rows are present.
  EXPECT_EQ(params_of(R"({"avoidance_situation":{"should_avoidance":false,"rows":[{"name":"甲","relative":"舅舅"}]}})")
                .at("avoidance_situation"),
            "");
}

TEST(PdfRowParams, FamilyMembers) {
  const FormParams p = params_of(R"({"family_members":{"rows":[
      {},
      {"appellation":"父亲","name":"张大","birthday":-210585600000,"political_outlook":"群众","religious_belief":"无",
       "job":"职员","is_china_citizenship":true,"is_live_in_china":true,"foreign_situation":""},
      {"appellation":"舅舅","name":"李五","birthday":-1,"job":"x","foreign_situation":"y","is_internal_personnel":true},
      {"is_china_citizenship":true,"foreign_situation":"曾留学"}]}})");
  const std::string& text = p.at("family_members");
  // The header line is skipped, leaving only the rows.
  const std::string body = text.substr(text.find('\n') + 1);
  // Citizenship and residence default to false, so they print as "非中国籍 / 常居境外 / ". A bad birthday
  // here gives an empty cell instead of throwing. is_internal_personnel replaces the job and
  // clears the last column.
  EXPECT_EQ(body,
            "\t\t1970年1月\t\t\t\t非中国籍 / 常居境外 / \n"
            "父亲\t张大\t1963年5月\t群众\t无\t职员\t\n"
            "舅舅\t李五\t\t\t\t本系统工作人员\t\n"
            "\t\t1970年1月\t\t\t\t常居境外 / 曾留学");
}

// Rows that are not a list give an empty vitae and a family table with only its header.
TEST(PdfRowParams, RowsThatAreNotLists) {
  for (const char* rows : {"null", "{}", "\"a\"", "3"}) {
    const FormParams p = params_of(std::string(R"({"curriculum_vitae":{"rows":)") + rows +
                                   R"(},"family_members":{"rows":)" + rows + "}}");
    EXPECT_EQ(p.at("curriculum_vitae"), "") << rows;
    EXPECT_EQ(p.at("family_members").size(), 209U) << rows;
  }
}

}  // namespace
}  // namespace quorvane::pdf
