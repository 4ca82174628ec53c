/*
 * Turns a parsed document into the display texts that the form's cells name, writing them into a
 * FormParams map. Single fields become one text each; a section's "rows" array becomes one line
 * per row, joined with "\n"; true flags become joined labels. The lookup helpers (member, element,
 * text, is_set) give a shared null Json, or the empty text, for anything absent or of the wrong
 * type, so a missing or mistyped field prints as an empty part and does not throw.
 * build_form_params runs basic_info_params and then row_section_params on a map that
 * make_form_params has seeded.
 */
#include "form_params.hpp"

#include <array>
#include <string_view>

namespace quorvane::pdf {

// The run of full-width spaces in the last line pushes the signature label towards the right of
// the cell.
const char* const kCommitmentText =
    "请手写以下内容：\n"
    "本人郑重承诺自觉遵守公务员录用各项规定，所提供信息真实准确，如有隐瞒、弄虚作假，自愿承担相应责任。 \n"
    "\n\n"
    "　　　　　　　　　　　　　　　　　　　　承诺人签字：\n";

// build_form_params never writes the "commitment" key, so this entry survives filling.
FormParams make_form_params() { return FormParams{{"commitment", kCommitmentText}}; }

namespace {

// Every failed lookup returns a reference to this one null value, so callers always get an object
// that stays alive.
const Json& null_json() {
  static const Json n;
  return n;
}

// Member of an object, null when absent or when `j` is not an object.
const Json& member(const Json& j, std::string_view key) {
  if (!j.is_object()) return null_json();
  const auto it = j.find(key);
  return it == j.end() ? null_json() : *it;
}

// Out-of-range indexes read as null: with two job_provinces given, provinces 3 to 5 become empty
// texts.
const Json& element(const Json& j, std::size_t i) {
  if (!j.is_array() || i >= j.size()) return null_json();
  return j[i];
}

// Numbers and booleans give the empty text here, not their printed form; callers that need numbers
// use format_number or format_integer.
std::string value_text(const Json& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

std::string text(const Json& j, std::string_view key) { return value_text(member(j, key)); }

// Only a JSON true counts as set: the string "true", the number 1, and an absent key all read as
// false.
bool is_set(const Json& j, std::string_view key) {
  const Json& v = member(j, key);
  return v.is_boolean() && v.get<bool>();
}

// Removes every slash, so "a/b/c" becomes "abc".
std::string remove_slashes(std::string s) {
  std::erase(s, '/');
  return s;
}

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// A missing section, or "rows" that is not an array, yields the static empty array, so join_rows
// then returns "".
const Json& rows_of(const Json& doc, std::string_view section) {
  static const Json empty = Json::array();
  const Json& rows = member(member(doc, section), "rows");
  return rows.is_array() ? rows : empty;
}

// `sep` goes only between lines, never after the last one; no rows gives "".
template <typename F>
std::string join_rows(const Json& rows, std::string_view sep, F line) {
  std::string out;
  bool first = true;
  for (const auto& row : rows) {
    if (!first) out += sep;
    first = false;
    out += line(row);
  }
  return out;
}

// Gives "start - end, " from from_to[0] and from_to[1] in "month" style; a missing end passes
// null, which format_date_ms counts as 0.
std::string period_prefix(const Json& row) {
  const Json& ft = member(row, "from_to");
  return format_date_ms(element(ft, 0), "month") + " - " + format_date_ms(element(ft, 1), "month") + ", ";
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += sep;
    out += parts[i];
  }
  return out;
}

void basic_info_params(const Json& doc, FormParams& p) {
  const Json& b = member(doc, "basic_info");
  auto t = [&](std::string_view key) { return text(b, key); };

  p["registration_id"] = t("registration_id");
  p["photo"] = t("photo");
  p["job_hq"] = t("job_hq");
  p["job_hq_institution"] = t("job_hq_institution");
  const Json& provinces = member(b, "job_provinces");
  // All five keys are always written, so each province cell has an entry even when fewer provinces
  // are given.
  for (std::size_t i = 0; i < 5; ++i)
    p["job_provinces_" + std::to_string(i + 1)] = value_text(element(provinces, i));
  p["comply_adjustment"] = t("comply_adjustment");
  p["name"] = t("name");
  p["identity_card_number"] = t("identity_card_number");
  // The commas are kept even when numbers are missing: main number "A" alone gives "A,,".
  p["mobile_phone"] = t("mobile_phone") + "," + t("backup_mobile_phone") + "," + t("emergency_phone");
  p["gender"] = t("gender");
  p["ethnic_group"] = t("ethnic_group");
  p["hukou_location"] = remove_slashes(t("hukou_location"));
  // Province and city are joined with no separator.
  p["native_place"] = t("native_place_province") + t("native_place_city");
  p["place_of_origin"] = remove_slashes(t("place_of_origin"));
  p["height"] = format_integer(member(b, "height")) + " Cm";
  p["weight"] = format_integer(member(b, "weight")) + " Kg";
  p["birthday"] = format_date_ms(member(b, "birthday"), "day");
  p["political_outlook"] = t("political_outlook");
  p["date_of_join"] = format_date_ms(member(b, "date_of_join"), "month1");
  p["marital_status"] = t("marital_status");
  // A school typed by hand ("其他" chosen) stands in university_name.
  const std::string university = t("university");
  const std::string typed_university = t("university_name");
  // The typed name replaces the choice only when "其他" was picked and a name was typed; otherwise
  // the choice itself is shown.
  p["university"] = university == "其他" && !typed_university.empty() ? typed_university : university;
  const std::string major = t("major");
  // Any major ending in "其他" gets ", " and the typed major_name appended.
  p["major"] = ends_with(major, "其他") ? major + ", " + t("major_name") : major;
  p["highest_education_degree"] = t("education_degree") + " " + t("degree_category") + " " + t("degree_level");
  p["language_ability"] = join(format_language_abilities(member(b, "language_ability")), "; ");
  p["color_weakness"] = t("color_weakness");
  p["disability"] = t("disability");
  p["religious_belief"] = t("religious_belief");
  p["training_method"] = t("training_method");
  p["chronic_disease"] = t("chronic_disease");
  p["surgical_history"] = t("surgical_history");

  // The ranking comes from the top-level "professional_ranking" object, not from basic_info.
  const Json& r = member(doc, "professional_ranking");
  auto n = [&](std::string_view key) { return format_number(member(r, key)); };
  p["professional_ranking"] = " 绩点： " + n("gpa_score") + "/" + n("gpa_total") + " " + n("gpa_percent") +
                              "%；       排名： " + n("ranking") + "/" + n("total") + " " +
                              n("ranking_percent") + "%";
}

// Keeps each of the four fields whose value is non-empty and differs from its ordinary value. For
// example, full_time set to "非全日制" gives "（非全日制）", and all-ordinary or empty values give "".
std::string study_mode_note(const Json& row) {
  static const std::array<std::pair<const char*, const char*>, 4> kFields{{
      {"sino_foreign", "非中外合作办学"},
      {"full_time", "全日制"},
      {"associate_to_bachelor", "非专升本"},
      {"minority_test", "非民考汉"},
  }};
  std::vector<std::string> parts;
  for (const auto& [field, ordinary] : kFields) {
    const std::string v = text(row, field);
    if (!v.empty() && v != ordinary) parts.push_back(v);
  }
  return parts.empty() ? std::string() : "（" + join(parts, " ") + "）";
}

// The status picks the trailing part. An unknown or non-string status leaves the part empty, but
// the period, location and comma are still printed.
std::string cv_line(const Json& row) {
  const Json& status_value = member(row, "status");
  const std::string status = value_text(status_value);
  std::string part;
  if (status_value.is_string()) {
    if (status == "基础教育") {
      part = text(row, "school_name") + " " + text(row, "education_period");
    } else if (status == "高等教育") {
      part = text(row, "school_name") + " " + text(row, "major_name") + " " + text(row, "education_period") +
             study_mode_note(row);
    } else if (status == "工作" || status == "三支一扶" || status == "大学生参军入伍") {
      part = status + " " + text(row, "place_of_work") + " " + text(row, "work_title");
    } else if (status == "复习备考" || status == "待业") {
      part = status;
    }
  }
  return period_prefix(row) + " " + remove_slashes(text(row, "location")) + "," + part;
}

// Study reasons add the school; any reason that starts with "工作" adds organization and title; any
// other reason adds nothing.
std::string overseas_line(const Json& row) {
  const std::string reason = text(row, "reason");
  std::string detail;
  if (reason == "公派留学" || reason == "因私留学" || reason == "校际交换")
    detail = text(row, "school");
  else if (reason.starts_with("工作"))
    detail = text(row, "organization") + " " + text(row, "title");
  return period_prefix(row) + text(row, "country") + " " + text(row, "place") + " " + reason + " " + detail +
         " 同行人：" + text(row, "person_together");
}

// Each line is tab-separated into the seven columns that draw_table rules. An internal-personnel
// row fills only appellation, name and the sixth column, and leaves four empty cells between them.
std::string family_line(const Json& row) {
  if (is_set(row, "is_internal_personnel"))
    return text(row, "appellation") + "\t" + text(row, "name") + "\t\t\t\t本系统工作人员\t";
  std::vector<std::string> foreign;
  if (!is_set(row, "is_china_citizenship")) foreign.emplace_back("非中国籍");
  if (!is_set(row, "is_live_in_china")) foreign.emplace_back("常居境外");
  // foreign_situation is always appended, even when empty. One unset flag and no situation gives
  // "非中国籍 / "; both flags set and no situation gives "".
  foreign.push_back(text(row, "foreign_situation"));
  return text(row, "appellation") + "\t" + text(row, "name") + "\t" +
         format_date_ms(member(row, "birthday"), "month") + "\t" + text(row, "political_outlook") + "\t" +
         text(row, "religious_belief") + "\t" + text(row, "job") + "\t" + join(foreign, " / ");
}

// Labels come out in the order of `fields`, one for each field that is set true, joined with "；".
std::string labels_of_set(const Json& section, const std::vector<std::pair<const char*, const char*>>& fields) {
  std::vector<std::string> parts;
  for (const auto& [field, label] : fields)
    if (is_set(section, field)) parts.emplace_back(label);
  return join(parts, "；");
}

void row_section_params(const Json& doc, FormParams& p) {
  p["curriculum_vitae"] = join_rows(rows_of(doc, "curriculum_vitae"), "\n", cv_line);
  p["student_works"] = join_rows(rows_of(doc, "student_works"), "\n", [](const Json& r) {
    return period_prefix(r) + text(r, "university_name") + " " + text(r, "level") + " " + text(r, "title");
  });
  p["internship_experience"] = join_rows(rows_of(doc, "internship_experience"), "\n", [](const Json& r) {
    return period_prefix(r) + text(r, "organization") + " " + text(r, "job");
  });
  p["honers_awards"] = join_rows(rows_of(doc, "honers_awards"), "\n", [](const Json& r) {
    return format_date_ms(member(r, "date"), "year") + "年，在" + text(r, "university_name") + "，获" +
           text(r, "honor_name") + "，" + text(r, "honor_level");
  });
  p["school_punishments"] = join_rows(rows_of(doc, "school_punishments"), "\n", [](const Json& r) {
    return "在" + format_date_ms(member(r, "date"), "year") + "年，在" + text(r, "university_name") + ", 因" +
           text(r, "reason") + "，给予" + text(r, "punishment_type") + "处分";
  });
  p["career_qualifications"] =
      join_rows(rows_of(doc, "career_qualifications"), "\n", [](const Json& r) { return text(r, "name"); });
  p["paper_publications"] = join_rows(rows_of(doc, "paper_publications"), "\n", [](const Json& r) {
    const Json& order = member(r, "author_order");
    // The author order may be stored as a number or as text; anything else prints as empty.
    const std::string o = order.is_number() ? format_number(order) : value_text(order);
    return "《" + text(r, "name") + "》, 第" + o + "作者，发表于《" + text(r, "journal") + "》第" +
           text(r, "issue_number") + "期";
  });

  std::string hobbies = text(member(doc, "good_at"), "hobbies");
  std::string good_at;
  // Each newline becomes "； ", so the hobbies fill one left-aligned cell as a single paragraph.
  for (const char c : hobbies) {
    if (c == '\n')
      good_at += "； ";
    else
      good_at += c;
  }
  p["good_at"] = good_at;

  p["overseas_experience"] = join_rows(rows_of(doc, "overseas_experience"), "\n", overseas_line);
  p["issued_passports"] = labels_of_set(member(doc, "issued_passports"), {{"regular_passport", "普通护照"},
                                                                          {"hongkong_macau_pass", "往来港澳通行证"},
                                                                          {"taiwan_pass", "往来台湾通行证"},
                                                                          {"other_passport", "其他"}});

  // The header line is always present, so the family table draws at least one row even with no
  // members.
  std::string family =
      "称谓\t姓名\t出生年月\t政治面貌\t宗教信仰\t现在何处任何职（去世的写生前情况，并注明“已故”）；无业/"
      "务农的写具体所在地\t是否有涉外情况（如有请注明）\n";
  family += join_rows(rows_of(doc, "family_members"), "\n", family_line);
  p["family_members"] = family;

  p["other_statements"] = labels_of_set(
      member(doc, "other_statements"),
      {{"forign_passport", "持有国境外永久居留身份证、永久居民身份证以及护照"},
       {"another_job", "已经与其它单位签有工作合同或协议，或在其它单位工作且尚未办清离职手续"},
       {"dismissed", "曾被其他单位惩诫、开除、辞退"},
       {"criminal_history", "有违法、违纪或其它不良行为"}});

  const Json& avoidance = member(doc, "avoidance_situation");
  // Rows are listed only when the should_avoidance flag is true; they are read from the same
  // section's "rows".
  p["avoidance_situation"] =
      is_set(avoidance, "should_avoidance")
          ? join_rows(rows_of(doc, "avoidance_situation"), "; ",
                      [](const Json& r) { return text(r, "name") + "（" + text(r, "relative") + "）"; })
          : std::string();
}

}  // namespace

// The two passes write disjoint keys, and operator[] overwrites any value `params` already holds
// for a key.
void build_form_params(const Json& doc, FormParams& params) {
  basic_info_params(doc, params);
  row_section_params(doc, params);
}

}  // namespace quorvane::pdf
