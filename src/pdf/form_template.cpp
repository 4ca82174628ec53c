/*
 * Holds the fixed layout of the two form pages and the JSON text form of cell descriptors. pages()
 * lists each row's height and cells, each cell a width in mm plus either a literal label or a
 * DrawText serialised by to_json_text. build_template flattens these into the four parallel tables
 * of FormTemplate, and form_template builds them once. At draw time parse_draw_text tells a
 * descriptor from a label: only a JSON object with a string "param", and with no repeated known
 * key, counts as a descriptor.
 */
#include "form_template.hpp"

#include <array>
#include <set>

#include "quorvane/json/json.hpp"

namespace quorvane::pdf {
namespace {

// Names are matched exactly and case-sensitively; an unknown name makes parse_draw_text reject the
// whole descriptor.
std::optional<TextAlign> align_from_name(const std::string& s) {
  if (s == "Left") return TextAlign::Left;
  if (s == "Center") return TextAlign::Center;
  if (s == "Right") return TextAlign::Right;
  return std::nullopt;
}

std::optional<TextStyle> style_from_name(const std::string& s) {
  if (s == "Normal") return TextStyle::Normal;
  if (s == "Bullet") return TextStyle::Bullet;
  if (s == "Table") return TextStyle::Table;
  return std::nullopt;
}

// The returns after the switches only cover values outside the enumerators.
const char* align_name(TextAlign a) {
  switch (a) {
    case TextAlign::Left: return "Left";
    case TextAlign::Center: return "Center";
    case TextAlign::Right: return "Right";
  }
  return "Center";
}

const char* style_name(TextStyle s) {
  switch (s) {
    case TextStyle::Normal: return "Normal";
    case TextStyle::Bullet: return "Bullet";
    case TextStyle::Table: return "Table";
  }
  return "Normal";
}

struct Cell {
  float width;
  std::string text;
};

struct Row {
  float height;
  std::vector<Cell> cells;
};

// With align, padding and style unset, the drawing defaults apply (Center, 1 mm, Normal);
// param("name") serialises to {"param":"name"}.
std::string param(const char* name) { return to_json_text(DrawText{{}, {}, {}, name}); }
std::string left(const char* name) { return to_json_text(DrawText{TextAlign::Left, {}, {}, name}); }
// Left-aligned bullet lists, used for the multi-line row sections.
std::string bullet(const char* name) {
  return to_json_text(DrawText{TextAlign::Left, {}, TextStyle::Bullet, name});
}
// The Table style makes draw_grid pass the cell's lines to draw_table instead of draw_text_box.
std::string table(const char* name) { return to_json_text(DrawText{{}, {}, TextStyle::Table, name}); }

// Each row's cell widths add up to 190 mm, and each page's row heights add up to 266.5 mm. The 48
// mm cells at the end of rows 1 to 4 on page 1 form the photo box that fit_photo measures.
std::vector<std::vector<Row>> pages() {
  // Empty text fails to parse as a descriptor, so these cells are drawn as empty labels.
  const std::string none;
  return {
      {
          {13, {{13.5F, "求职意向"}, {24.5F, param("job_hq")}, {28, param("job_hq_institution")},
                {28, "地方直属机构(可选5个)"}, {16, param("job_provinces_1")}, {16, param("job_provinces_2")},
                {16, param("job_provinces_3")}, {16, param("job_provinces_4")}, {16, param("job_provinces_5")},
                {16, param("comply_adjustment")}}},
          {13, {{13.5F, "姓名"}, {24.5F, param("name")}, {13.5F, "身份证号"},
                {42.5F, param("identity_card_number")}, {16, "手机"}, {32, param("mobile_phone")}, {48, none}}},
          {13, {{13.5F, "性别"}, {24.5F, param("gender")}, {13.5F, "民族"}, {14.5F, param("ethnic_group")},
                {13.5F, "生源地"}, {62.5F, param("place_of_origin")}, {48, none}}},
          {13, {{13.5F, "籍贯"}, {24.5F, param("native_place")}, {13.5F, "户籍地"},
                {14.5F, param("hukou_location")}, {13.5F, "身高"}, {24.5F, param("height")}, {13.5F, "体重"},
                {24.5F, param("weight")}, {48, none}}},
          {13, {{13.5F, "出生年月"}, {24.5F, param("birthday")}, {13.5F, "政治面貌"},
                {14.5F, param("political_outlook")}, {13.5F, "入党团时间"}, {24.5F, param("date_of_join")},
                {13.5F, "婚姻状况"}, {24.5F, param("marital_status")}, {48, none}}},
          {13, {{13.5F, "毕业院校"}, {52.5F, param("university")}, {13.5F, "专业"}, {38, param("major")},
                {24.5F, "最高学历"}, {48, param("highest_education_degree")}}},
          {13, {{13.5F, "外语能力"}, {66, param("language_ability")}, {24.5F, "有无色弱盲"},
                {13.5F, param("color_weakness")}, {24.5F, "有无残疾"}, {48, param("disability")}}},
          {13, {{13.5F, "宗教信仰"}, {24.5F, param("religious_belief")}, {13.5F, "培养方式"},
                {28, param("training_method")}, {24.5F, "有无慢性、先天性疾病"}, {13.5F, param("chronic_disease")},
                {24.5F, "有无严重疾病手术史"}, {48, param("surgical_history")}}},
          {71.5F, {{13.5F, "履历"}, {176.5F, bullet("curriculum_vitae")}}},
          {39, {{13.5F, "学生工作、社团工作及担任职务"}, {176.5F, bullet("student_works")}}},
          {39, {{13.5F, "工作实习经历"}, {176.5F, bullet("internship_experience")}}},
          {13, {{13.5F, "专业排名"}, {176.5F, left("professional_ranking")}}},
      },
      {
          {19.5F, {{13.5F, "奖励情况"}, {176.5F, bullet("honers_awards")}}},
          {13, {{13.5F, "处分情况"}, {176.5F, bullet("school_punishments")}}},
          {19.5F, {{13.5F, "资格证书及等级"}, {176.5F, bullet("career_qualifications")}}},
          {19.5F, {{13.5F, "发表文章课题"}, {176.5F, bullet("paper_publications")}}},
          {13, {{13.5F, "爱好特长"}, {176.5F, left("good_at")}}},
          {32.5F, {{13.5F, "出国（境）经历"}, {176.5F, bullet("overseas_experience")}}},
          {26, {{13.5F, "出国（境）证件"}, {176.5F, left("issued_passports")}}},
          {65, {{13.5F, "家庭成员和主要社会关系"}, {176.5F, table("family_members")}}},
          {13, {{13.5F, "其他需要说明的情况"}, {176.5F, left("other_statements")}}},
          {13, {{13.5F, "回避情况"}, {176.5F, left("avoidance_situation")}}},
          {32.5F, {{13.5F, "本人承诺"}, {176.5F, left("commitment")}}},
      },
  };
}

FormTemplate build_template() {
  FormTemplate t;
  std::size_t page_index = 0;
  // Every level is added with emplace_back in step, so the indices [page][row][cell] line up
  // across all four tables.
  for (const auto& page : pages()) {
    auto& heights = t.row_heights.emplace_back();
    auto& widths = t.column_widths.emplace_back();
    auto& outlined = t.cell_outlined.emplace_back();
    auto& texts = t.cell_texts.emplace_back();
    std::size_t row_index = 0;
    for (const auto& row : page) {
      heights.push_back(row.height);
      auto& w = widths.emplace_back();
      auto& o = outlined.emplace_back();
      auto& s = texts.emplace_back();
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        w.push_back(row.cells[c].width);
        s.push_back(row.cells[c].text);
        // The last cells of page-1 rows 1 to 4 form the photo box: only their right edges are ruled.
        const bool photo_box =
            page_index == 0 && row_index >= 1 && row_index <= 4 && c + 1 == row.cells.size();
        // An unoutlined cell gets only its right edge ruled by draw_grid.
        o.push_back(!photo_box);
      }
      ++row_index;
    }
    ++page_index;
  }
  return t;
}

}  // namespace

// The callback flags a repeat of any of the four known top-level keys, which the parsed object
// alone would not show because only one of the repeated values is kept. Other keys, and repeats of
// them, are ignored.
std::optional<DrawText> parse_draw_text(std::string_view text) {
  bool duplicate = false;
  std::set<std::string> seen;
  const nlohmann::json::parser_callback_t watch_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      const std::string key = parsed.get<std::string>();
      if ((key == "align" || key == "padding" || key == "style" || key == "param") && !seen.insert(key).second)
        duplicate = true;
    }
    return true;
  };
  // With exceptions turned off, malformed text gives a discarded value. Labels such as "姓名" and
  // the empty text take this path and return nullopt.
  const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), watch_keys, false);
  if (j.is_discarded() || duplicate || !j.is_object()) return std::nullopt;

  DrawText d;
  const auto p = j.find("param");
  if (p == j.end() || !p->is_string()) return std::nullopt;
  d.param = p->get<std::string>();

  // A null value counts as absent; a value of the wrong type, or an unknown name, rejects the
  // descriptor.
  if (const auto a = j.find("align"); a != j.end() && !a->is_null()) {
    if (!a->is_string()) return std::nullopt;
    d.align = align_from_name(a->get<std::string>());
    if (!d.align) return std::nullopt;
  }
  if (const auto s = j.find("style"); s != j.end() && !s->is_null()) {
    if (!s->is_string()) return std::nullopt;
    d.style = style_from_name(s->get<std::string>());
    if (!d.style) return std::nullopt;
  }
  if (const auto pad = j.find("padding"); pad != j.end() && !pad->is_null()) {
    if (!pad->is_number()) return std::nullopt;
    // Any JSON number is accepted and converted to float.
    d.padding = pad->get<float>();
  }
  return d;
}

// Unset optionals are left out, so parse_draw_text reads back the same DrawText.
std::string to_json_text(const DrawText& d) {
  Json j = Json::object();
  if (d.align) j["align"] = align_name(*d.align);
  if (d.padding) j["padding"] = *d.padding;
  if (d.style) j["style"] = style_name(*d.style);
  j["param"] = d.param;
  return j.dump();
}

// The function-local static is built on the first call, and the language makes that initialisation
// happen only once.
const FormTemplate& form_template() {
  static const FormTemplate t = build_template();
  return t;
}

}  // namespace quorvane::pdf
