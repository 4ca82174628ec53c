/*
 * Shared helpers for the PDF tests. They locate the shipped font from the environment and provide
 * a fake font whose glyph ids are code points, along with decoders that turn its Tj operands back
 * into text. Small gradient JPEG and PNG fixtures are made in memory through libjpeg and libpng
 * and can be wrapped as data URLs. Temporary folders are recorded in one process-wide list and
 * removed at exit. Shell commands, raw file reads and writes, and a fully filled resume document
 * round out the tools used by end-to-end tests.
 */
#include "test_support.hpp"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "quorvane/text/base64.hpp"

namespace quorvane::pdf::testing {

std::string font_path() {
  const char* src = std::getenv("QV_SOURCE_DIR");
  // The build passes QV_SOURCE_DIR; without it a fixed checkout path is assumed.
  return std::string(src ? src : "/work/main") + "/assets/NotoSerifSC-Regular.ttf";
}

GlyphFont identity_font() {
  return GlyphFont("F1", [](char32_t cp) -> std::uint16_t {
    // Glyph 0 means "no glyph": code points above the BMP, U+E000 and controls below 0x20 all get
    // it, so tests can put an undrawable character into a text.
    if (cp > 0xFFFF || cp == 0xE000 || cp < 0x20) return 0;
    return static_cast<std::uint16_t>(cp);
  });
}

// Reads the operand as big-endian 16-bit glyph ids, the inverse of identity_font: bytes 0x4E 0x2D
// give U+4E2D. An odd trailing byte is ignored.
std::u32string glyph_text(const Operand& hex) {
  std::u32string out;
  for (std::size_t i = 0; i + 1 < hex.text.size(); i += 2)
    out.push_back(static_cast<char32_t>((static_cast<unsigned char>(hex.text[i]) << 8) |
                                        static_cast<unsigned char>(hex.text[i + 1])));
  return out;
}

std::u32string u32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the sequence length: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    const std::size_t n = b < 0x80 ? 1 : (b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4));
    // 0xFF >> (n + 1) keeps the lead byte's payload bits. For "姓" (E5 A7 93), n is 3 and the mask
    // is 0x0F, giving 5. Then (5 << 6 | 0x27) << 6 | 0x13 gives 0x59D3.
    char32_t cp = n == 1 ? b : (b & (0xFF >> (n + 1)));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::vector<Operation> ops_named(const Layer& layer, const std::string& op) {
  std::vector<Operation> out;
  for (const auto& o : layer.operations())
    if (o.op == op) out.push_back(o);
  return out;
}

std::string make_jpeg(int w, int h, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates the output buffer itself and reports its address and length here once
  // compression finishes.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  // Width, height, component count and colour space must be set before jpeg_set_defaults, which
  // picks its defaults from in_color_space.
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // TRUE forces baseline-compatible quantisation tables.
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  // A single row buffer is refilled and written for each scanline.
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      // Red runs from 40 up to just under 220 across the width, green from 60 to just under 210
      // down the height, and blue stays at 200.
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(40 + 180 * x / w);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(60 + 150 * y / h);
      row[static_cast<std::size_t>(x) * 3 + 2] = 200;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The bytes are copied out before the library's buffer is freed and the compressor destroyed.
  std::string out(reinterpret_cast<char*>(mem), size);
  std::free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

std::string make_png(int w, int h, bool alpha) {
  png_image img;
  // The simplified libpng API needs a zeroed png_image with its version set before any call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const int ch = alpha ? 4 : 3;
  // Pixels are packed row by row with no padding, which is why both write calls pass a row stride
  // of 0.
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(ch));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * static_cast<std::size_t>(ch)];
      p[0] = static_cast<unsigned char>(255 * x / w);
      p[1] = 90;
      p[2] = static_cast<unsigned char>(255 * y / h);
      if (alpha) p[3] = 200;
    }
  png_alloc_size_t size = 0;
  // A first call only computes the encoded size so the string can be allocated. The second call
  // writes and may report a smaller final size, which the resize then applies.
  if (!png_image_write_get_memory_size(img, size, 0, px.data(), 0, nullptr)) throw std::runtime_error("png size");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr)) throw std::runtime_error("png");
  out.resize(size);
  return out;
}

std::string data_url(const std::string& media_type, const std::string& bytes) {
  // Produces the "data:<type>;base64,<payload>" shape that data_url_bytes reads back.
  return "data:" + media_type + ";base64," + text::base64_encode(bytes);
}

namespace {

// Folders made by temp_dir, removed when the test program ends unless QV_KEEP_TEST_FILES is set.
struct TempDirs {
  std::vector<std::filesystem::path> paths;
  // Runs when static objects are destroyed at program exit, so files stay available to every test.
  // The error_code makes removal failures silent.
  ~TempDirs() {
    if (std::getenv("QV_KEEP_TEST_FILES")) return;
    std::error_code ec;
    for (const auto& p : paths) std::filesystem::remove_all(p, ec);
  }
};

TempDirs& temp_dirs() {
  // A function-local static is built on first use, so temp_dir works even when called during other
  // static initialisation.
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string temp_dir(const std::string& name) {
  const char* bin = std::getenv("QV_BINARY_DIR");
  std::filesystem::path p = std::filesystem::path(bin ? bin : "/tmp") / "pdf-test-files" /
                            (name + "-" + std::to_string(::getpid()));
  // Clears anything left by an earlier run that happened to get the same name and pid, so the
  // folder starts empty.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  temp_dirs().paths.push_back(p);
  // canonical resolves symbolic links, so paths compared against the tool's output use the same
  // spelling.
  return std::filesystem::canonical(p).string();
}

CommandResult run(const std::string& command) {
  CommandResult r;
  // stderr is merged into stdout so a failing command's messages appear in output.
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  // If the shell can't be started, the result keeps status -1 and empty output.
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int st = ::pclose(p);
  // A process ended by a signal reports -1 rather than an exit code.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // Streaming the whole filebuf reads binary content untouched, NUL bytes included.
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
  // trunc replaces any earlier contents rather than appending.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

Json full_resume_doc(const std::string& photo) {
  // Dates are milliseconds at 00:00 UTC+8 of the first day of the month.
  Json doc = Json::parse(R"({
    "basic_info": {
      "registration_id": "202400012345",
      "job_hq": "国家税务总局", "job_hq_institution": "北京市税务局",
      "job_provinces": ["河北", "山西", null, "辽宁", "吉林"],
      "comply_adjustment": "是", "name": "张三", "identity_card_number": "110101200001011234",
      "mobile_phone": "13800138000", "backup_mobile_phone": "13900139000", "emergency_phone": "01012345678",
      "gender": "男", "ethnic_group": "汉族", "hukou_location": "北京市/海淀区",
      "native_place_province": "河北省", "native_place_city": "保定市", "place_of_origin": "北京市/海淀区",
      "height": 175, "weight": 68, "birthday": 946656000000, "political_outlook": "中共党员",
      "date_of_join": 1559318400000, "marital_status": "未婚", "university": "北京大学",
      "major": "法学/法学类/法学", "education_degree": "研究生", "degree_category": "法学", "degree_level": "硕士",
      "language_ability": [{"method": "英语/大学英语六级", "level": "550"}, {"method": "日语", "level": "N2"}],
      "color_weakness": "无", "disability": "无", "religious_belief": "无", "training_method": "统招统分",
      "chronic_disease": "无", "surgical_history": "无"
    },
    "professional_ranking": {"gpa_score": 3.5, "gpa_total": 4, "gpa_percent": 87.5, "ranking": 5, "total": 120,
                             "ranking_percent": 4.17},
    "curriculum_vitae": {"rows": [
      {"from_to": [1251734400000, 1441036800000], "location": "北京市/海淀区", "status": "基础教育",
       "school_name": "北京市第一中学", "education_period": "高中"},
      {"from_to": [1441036800000, 1559318400000], "location": "北京市/海淀区", "status": "高等教育",
       "school_name": "北京大学", "major_name": "法学", "education_period": "大学本科",
       "sino_foreign": "非中外合作办学", "full_time": "全日制", "associate_to_bachelor": "非专升本", "minority_test": "非民考汉"},
      {"from_to": [1567267200000, 1654012800000], "location": "北京市/海淀区", "status": "高等教育",
       "school_name": "北京大学", "major_name": "法律硕士", "education_period": "硕士研究生", "full_time": "非全日制"},
      {"from_to": [1654012800000, 1732982400000], "location": "北京市/朝阳区", "status": "工作",
       "place_of_work": "北京某律师事务所", "work_title": "律师助理"}
    ]},
    "student_works": {"rows": [
      {"from_to": [1472659200000, 1559318400000], "university_name": "北京大学", "level": "校级", "title": "学生会主席"},
      {"from_to": [1567267200000, 1654012800000], "university_name": "北京大学", "level": "院级", "title": "研究生会副主席"}
    ]},
    "internship_experience": {"rows": [
      {"from_to": [1530374400000, 1533052800000], "organization": "北京市海淀区人民法院", "job": "书记员助理"},
      {"from_to": [1625068800000, 1627747200000], "organization": "某律师事务所", "job": "实习律师"}
    ]},
    "honers_awards": {"have_this": true, "rows": [
      {"date": 1512057600000, "university_name": "北京大学", "honor_name": "国家奖学金", "honor_level": "国家级"}
    ]},
    "school_punishments": {"have_this": false, "rows": []},
    "career_qualifications": {"rows": [{"name": "法律职业资格证书A证"}, {"name": "英语专业八级"}]},
    "paper_publications": {"rows": [{"name": "论数字治理", "author_order": 1, "journal": "法学研究", "issue_number": "2023-05"}]},
    "good_at": {"hobbies": "篮球\n书法"},
    "overseas_experience": {"have_this": true, "rows": [
      {"from_to": [1619798400000, 1625068800000], "country": "日本", "place": "东京", "reason": "校际交换",
       "school": "东京大学", "person_together": "无"}
    ]},
    "issued_passports": {"regular_passport": true, "hongkong_macau_pass": true},
    "family_members": {"rows": [
      {"appellation": "父亲", "name": "张大", "birthday": -210585600000, "political_outlook": "群众", "religious_belief": "无",
       "job": "北京市某公司职员", "is_china_citizenship": true, "is_live_in_china": true, "foreign_situation": ""},
      {"appellation": "母亲", "name": "李四", "birthday": -139478400000, "political_outlook": "中共党员", "religious_belief": "无",
       "job": "北京市某中学教师", "is_china_citizenship": true, "is_live_in_china": true, "foreign_situation": ""},
      {"appellation": "舅舅", "name": "李五", "is_internal_personnel": true}
    ]},
    "other_statements": {"another_job": true},
    "avoidance_situation": {"should_avoidance": true, "rows": [{"name": "李五", "relative": "舅舅"}]},
    "personal_commitment": {},
    "life_photos": []
  })");
  // The photo is set last so each caller picks it; the text map tests pass an empty string.
  doc["basic_info"]["photo"] = photo;
  return doc;
}

}  // namespace quorvane::pdf::testing
