#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <fstream>

#include "quorvane/pdf/font_program.hpp"
#include "quorvane/pdf/font_stream_cache.hpp"
#include "test_support.hpp"

namespace quorvane::pdf {
namespace {

namespace fs = std::filesystem;
using testing::data_url;
using testing::font_path;
using testing::full_resume_doc;
using testing::make_jpeg;
using testing::make_png;
using testing::read_file;
using testing::run;
using testing::temp_dir;
using testing::write_file;

Json generate(const std::string& file, const Json& doc, const std::string& font = font_path(),
              const std::string& cache = {}) {
  return Json::parse(generate_resume_pdf(file, doc.dump(), font, cache));
}

std::string compact_text(const std::string& pdf) {
  std::string out;
  for (const char c : run("pdftotext -raw '" + pdf + "' -").output)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

// pdffonts sees one embedded CID TrueType font, and its FontFile2 is the font file byte for byte.
void expect_whole_font_embedded(const std::string& pdf_file, const std::string& font_file) {
  const auto r = run("pdffonts '" + pdf_file + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> rows;
  std::size_t pos = r.output.find("---");
  pos = r.output.find('\n', pos);
  while (pos != std::string::npos && pos + 1 < r.output.size()) {
    const std::size_t end = r.output.find('\n', pos + 1);
    rows.push_back(r.output.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  ASSERT_EQ(rows.size(), 1U) << r.output;
  EXPECT_TRUE(std::regex_search(rows[0], std::regex("^NotoSerifSC-Regular +CID TrueType +Identity-H +yes +no +yes")))
      << rows[0];

  // The embedded program is the complete font file.
  QPDF pdf;
  pdf.processFile(pdf_file.c_str());
  QPDFObjectHandle font =
      QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().getKey("/Resources").getKey("/Font").getKey("/F1");
  QPDFObjectHandle file =
      font.getKey("/DescendantFonts").getArrayItem(0).getKey("/FontDescriptor").getKey("/FontFile2");
  const auto data = file.getStreamData();
  const std::string original = read_file(font_file);
  ASSERT_EQ(data->getSize(), original.size());
  EXPECT_EQ(std::memcmp(data->getBuffer(), original.data(), original.size()), 0);
  EXPECT_EQ(file.getDict().getKey("/Length1").getIntValue(), static_cast<long long>(original.size()));
  EXPECT_TRUE(font.getKey("/ToUnicode").isStream());
  EXPECT_TRUE(font.getKey("/DescendantFonts").getArrayItem(0).getKey("/W").isArray());
}

class PdfGeneratedForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(temp_dir("generated"));
    full_ = new std::string(*dir_ + "/110101200001011234.pdf");
    answer_ = new Json(generate(*full_, full_resume_doc(data_url("image/jpeg", make_jpeg(295, 413)))));
  }
  static void TearDownTestSuite() {
    delete answer_;
    delete full_;
    delete dir_;
  }
  static std::string* dir_;
  static std::string* full_;
  static Json* answer_;
};
std::string* PdfGeneratedForm::dir_ = nullptr;
std::string* PdfGeneratedForm::full_ = nullptr;
Json* PdfGeneratedForm::answer_ = nullptr;

TEST_F(PdfGeneratedForm, AnswersOkWithTheCanonicalPath) {
  EXPECT_EQ(answer_->dump(), Json({{"result", "ok"}, {"filename", *full_}}).dump());
  const std::string missing =
      generate_resume_pdf(*dir_ + "/./x/../110101200001011234.pdf", full_resume_doc("").dump(), font_path());
  EXPECT_EQ(missing.find("\"filename\":\"" + *full_ + "\""), std::string::npos)
      << "a missing folder in the path must fail";
  EXPECT_EQ(Json::parse(missing).value("result", ""), "error") << missing;
  EXPECT_EQ(Json::parse(missing).value("message", "").rfind("Error: ", 0), 0u) << missing;
}

TEST_F(PdfGeneratedForm, QpdfFindsNoErrors) {
  const auto r = run("qpdf --check '" + *full_ + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("No syntax or stream encoding errors found"), std::string::npos) << r.output;
}

TEST_F(PdfGeneratedForm, DocumentInformation) {
  const auto r = run("pdfinfo '" + *full_ + "'");
  EXPECT_TRUE(std::regex_search(r.output, std::regex("Title: +RESUME\n"))) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("Pages: +2\n"))) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("Page size: +595.276 x 841.89 pts \\(A4\\)"))) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("PDF version: +1.3\n"))) << r.output;
}

TEST_F(PdfGeneratedForm, OneWholeCidTrueTypeFont) { expect_whole_font_embedded(*full_, font_path()); }

TEST_F(PdfGeneratedForm, EachPageHasOneLayerNamedLayer1) {
  QPDF pdf;
  pdf.processFile(full_->c_str());
  auto ocgs = pdf.getRoot().getKey("/OCProperties").getKey("/OCGs");
  ASSERT_EQ(ocgs.getArrayNItems(), 2);
  const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(pages.size(), 2U);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ocgs.getArrayItem(i).getKey("/Name").getUTF8Value(), "Layer 1");
    QPDFObjectHandle page = pages[static_cast<std::size_t>(i)].getObjectHandle();
    auto props = page.getKey("/Resources").getKey("/Properties");
    EXPECT_EQ(props.getKeys().size(), 1U);
    EXPECT_TRUE(props.getKey("/OC0").isSameObjectAs(ocgs.getArrayItem(i)));
  }
}

TEST_F(PdfGeneratedForm, TextComesBack) {
  const std::string text = compact_text(*full_);
  for (const char* s :
       {"中央国家机关报名申请表（A表）", "国考报名序号：202400012345", "求职意向", "姓名张三", "身份证号110101200001011234",
        "13800138000,13900139000,01012345678", "籍贯河北省保定市", "身高175Cm", "出生年月2000年1月1日", "入党团时间2019.6",
        "有无慢性、先天性疾病", "履历", "1.2009年9月-2015年9月,北京市海淀区,北京市第一中学高中",
        "大学本科", "法律硕士硕士研究生（非全日制）", "工作北京某律师事务所律师助理", "学生会主席", "书记员助理",
        "绩点：3.5/487.5%；排名：5/1204.17%", "2017年，在北京大学，获国家奖学金，国家级", "法律职业资格证书A证",
        "《论数字治理》,第1作者，发表于《法学研究》第2023-05期", "篮球；书法", "东京大学", "普通护照；往来港澳通行证",
        "称谓姓名出生年月", "父亲张大1963年5月群众无北京市某公司职员", "舅舅李五本系统工作人员", "李五（舅舅）",
        "已经与其它单位签有工作合同或协议", "本人承诺请手写以下内容：", "承诺人签字："})
    EXPECT_NE(text.find(s), std::string::npos) << s;
}

TEST_F(PdfGeneratedForm, PhotoIsEmbeddedAtItsPixelSize) {
  const auto r = run("pdfimages -list '" + *full_ + "'");
  EXPECT_TRUE(std::regex_search(r.output, std::regex("\n +1 +0 +image +295 +413 +rgb +3 +8 +jpeg "))) << r.output;
  EXPECT_EQ(r.output.find("smask"), std::string::npos) << r.output;
}

TEST_F(PdfGeneratedForm, RendersTheGridAndThePhoto) {
  const std::string prefix = *dir_ + "/render";
  ASSERT_EQ(run("pdftoppm -r 60 -png '" + *full_ + "' '" + prefix + "'").status, 0);
  EXPECT_TRUE(fs::exists(prefix + "-1.png"));
  EXPECT_TRUE(fs::exists(prefix + "-2.png"));
  // At 60 dpi the photo box centre (176 mm, 54 mm) lies at about (416, 128) px: the gradient, not paper.
  const auto px = run("convert '" + prefix + "-1.png' -format '%[pixel:p{416,128}]' info:");
  EXPECT_EQ(px.status, 0) << px.output;
  EXPECT_NE(px.output, "srgb(255,255,255)") << px.output;
  const auto paper = run("convert '" + prefix + "-1.png' -format '%[pixel:p{300,600}]' info:");
  EXPECT_EQ(paper.output, "srgb(255,255,255)") << paper.output;
}

TEST(PdfGenerateResumePdf, EmptyDocumentStillMakesTheWholeForm) {
  const std::string dir = temp_dir("empty-doc");
  for (const char* content : {"{}", "[1,2]", "null"}) {
    const std::string file = dir + "/empty.pdf";
    const Json answer = Json::parse(generate_resume_pdf(file, content, font_path()));
    ASSERT_EQ(answer.value("result", ""), "ok") << answer.dump();
    EXPECT_EQ(run("qpdf --check '" + file + "'").status, 0);
    const std::string text = compact_text(file);
    for (const char* s : {"中央国家机关报名申请表（A表）", "国考报名序号：求职意向", "出生年月1970年1月1日", "家庭成员和主要社会关系",
                          "是否有涉外情况（如有请注明）", "请手写以下内容："})
      EXPECT_NE(text.find(s), std::string::npos) << content << " " << s;
    // The transparent placeholder stands in for the photo.
    const auto images = run("pdfimages -list '" + file + "'").output;
    EXPECT_TRUE(std::regex_search(images, std::regex("image +295 +413 +rgb"))) << images;
    EXPECT_TRUE(std::regex_search(images, std::regex("smask +295 +413 +gray"))) << images;
  }
}

TEST(PdfGenerateResumePdf, PngPhotoWithTransparency) {
  const std::string dir = temp_dir("png");
  const Json answer = generate(dir + "/p.pdf", full_resume_doc(data_url("image/jpeg", make_png(600, 400, true))));
  ASSERT_EQ(answer.value("result", ""), "ok") << answer.dump();
  const auto images = run("pdfimages -list '" + dir + "/p.pdf'").output;
  EXPECT_TRUE(std::regex_search(images, std::regex("image +600 +400 +rgb +3 +8 +image"))) << images;
  EXPECT_TRUE(std::regex_search(images, std::regex("smask +600 +400 +gray"))) << images;
}

TEST(PdfGenerateResumePdf, CrowdedFamilyTableAndMissingGlyphsStillWrite) {
  const std::string dir = temp_dir("crowded");
  Json doc = full_resume_doc("");
  Json rows = Json::array();
  for (int i = 0; i < 40; ++i) rows.push_back({{"appellation", "亲属"}, {"name", "名\U0001F600\uE000"}});
  doc["family_members"]["rows"] = rows;
  doc["good_at"]["hobbies"] = std::string(3000, 'x');
  const Json answer = generate(dir + "/c.pdf", doc);
  ASSERT_EQ(answer.value("result", ""), "ok") << answer.dump();
  EXPECT_EQ(run("qpdf --check '" + dir + "/c.pdf'").status, 0);
}

TEST(PdfGenerateResumePdf, WritingTwiceReplacesTheFile) {
  const std::string dir = temp_dir("twice");
  const std::string file = dir + "/t.pdf";
  Json doc = full_resume_doc("");
  const std::string first = generate_resume_pdf(file, doc.dump(), font_path());
  doc["basic_info"]["name"] = "李雷";
  const std::string second = generate_resume_pdf(file, doc.dump(), font_path());
  EXPECT_EQ(first, second);
  EXPECT_NE(compact_text(file).find("姓名李雷"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

struct FailureCase {
  const char* name;
  std::string content;
  std::string font;
  std::string message_prefix;  // empty: any message
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PdfGenerateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PdfGenerateFailure, AnswersErrorAndLeavesTheEarlierFile) {
  const auto& c = GetParam();
  const std::string dir = temp_dir(std::string("fail-") + c.name);
  const std::string file = dir + "/old.pdf";
  write_file(file, "earlier file");
  const std::string text = generate_resume_pdf(file, c.content, c.font);
  const Json answer = Json::parse(text);
  ASSERT_EQ(answer.size(), 2U);
  EXPECT_EQ(answer.begin().key(), "result");
  EXPECT_EQ(answer.value("result", ""), "error") << text;
  const std::string message = answer.value("message", "");
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(message.starts_with(c.message_prefix)) << message;
  EXPECT_EQ(read_file(file), "earlier file");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

std::string with_photo(const std::string& photo) { return full_resume_doc(photo).dump(); }

INSTANTIATE_TEST_SUITE_P(
    Pdf, PdfGenerateFailure,
    ::testing::Values(
        FailureCase{"not_json", "{\"basic_info\":", font_path(), ""},
        FailureCase{"no_font_path", "{}", "", ""},
        FailureCase{"missing_font", "{}", "/nonexistent/font.ttf", ""},
        FailureCase{"font_not_truetype", "{}", "/etc/hostname", ""},
        FailureCase{"bad_date", R"({"basic_info":{"birthday":-1}})", font_path(), ""},
        FailureCase{"bad_family_date", R"({"family_members":{"rows":[{"birthday":-28800001}]}})", font_path(), ""},
        FailureCase{"photo_without_semicolon", with_photo("data:image/png,iVBORw0KGgo="), font_path(), ""},
        FailureCase{"photo_not_data_url", with_photo("http://x/a.png;base64,iVBORw0KGgo="), font_path(), ""},
        FailureCase{"photo_extra_parameter", with_photo("data:image/png;charset=x;base64,iVBORw0KGgo="), font_path(),
                    ""},
        FailureCase{"photo_bad_base64", with_photo("data:image/png;base64,iVBORw0KGgo"), font_path(), ""},
        FailureCase{"photo_not_an_image", with_photo("data:image/png;base64,TWFu"), font_path(),
                    "Failed to decode image data"},
        FailureCase{"photo_truncated_jpeg",
                    with_photo(data_url("image/jpeg", make_jpeg(100, 100).substr(0, 400))), font_path(),
                    "Failed to decode image data"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The font's megabytes are written while the document is read. A fault is still answered in the
// order of the steps (the JSON, the font, the dates and photo, the file), and a form that is not
// made leaves nothing: no temporary file, and not a byte into a pipe.
TEST(PdfGenerateResumePdf, FaultsComeInTheirOrderAndLeaveNothing) {
  const std::string dir = temp_dir("fault-order");
  const std::string folder = dir + "/a-folder";
  fs::create_directory(folder);
  struct Case {
    const char* what;
    std::string content, font, message;
  };
  const std::string bad_photo = with_photo("data:image/png;base64,TWFu");
  const Case cases[] = {
      {"JSON before the font", "{\"basic_info\":", "/nonexistent/font.ttf", "the resume document is not valid JSON"},
      {"the font before the dates", R"({"basic_info":{"birthday":-1}})", "/nonexistent/font.ttf", "cannot open the font"},
      {"the dates before the file", R"({"basic_info":{"birthday":-1}})", font_path(), "invalid date"},
      {"the photo before the file", bad_photo, font_path(), "Failed to decode image data"},
      {"the file", "{}", font_path(), "Error: Is a directory"},
  };
  for (const Case& c : cases) {
    const Json answer = Json::parse(generate_resume_pdf(folder, c.content, c.font));
    EXPECT_EQ(answer.value("result", ""), "error") << c.what;
    EXPECT_TRUE(answer.value("message", "").starts_with(c.message)) << c.what << ": " << answer.dump();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.what;
  }

  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(in, 0);
  const Json answer = Json::parse(generate_resume_pdf(fifo, bad_photo, font_path()));
  EXPECT_EQ(answer.value("message", ""), "Failed to decode image data") << answer.dump();
  char byte = 0;
  EXPECT_EQ(::read(in, &byte, 1), 0) << "the pipe got a byte";  // no writer came, none is there
  ::close(in);
}

TEST(PdfGenerateResumePdf, FileErrors) {
  const std::string dir = temp_dir("file-errors");
  const Json missing = generate(dir + "/no/such/folder/a.pdf", Json::object());
  EXPECT_EQ(missing.dump(), R"({"result":"error","message":"Error: No such file or directory"})");
  EXPECT_FALSE(fs::exists(dir + "/no"));
  const Json is_dir = generate(dir, Json::object());
  EXPECT_EQ(is_dir.value("message", ""), "Error: Is a directory");
  const Json full = generate("/dev/full", Json::object());
  EXPECT_EQ(full.value("result", ""), "error");
  EXPECT_NE(full.value("message", "").find("No space left on device"), std::string::npos) << full.dump();
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST(PdfGenerateResumePdf, PathsOutsideAsciiAreAnsweredInUtf8) {
  const std::string dir = temp_dir("utf8");
  fs::create_directories(dir + "/文档");
  const std::string text = generate_resume_pdf(dir + "/文档/张三.pdf", "{}", font_path());
  EXPECT_EQ(text, "{\"result\":\"ok\",\"filename\":\"" + dir + "/文档/张三.pdf\"}");
  // A backslash in a name is written doubled in the JSON text.
  const std::string odd = generate_resume_pdf(dir + "/a\\b.pdf", "{}", font_path());
  EXPECT_EQ(odd, "{\"result\":\"ok\",\"filename\":\"" + dir + "/a\\\\b.pdf\"}");
  EXPECT_TRUE(fs::exists(dir + "/a\\b.pdf"));
}

TEST(PdfFontProgram, ParsedOnceAndReloadedWhenTheFileChanges) {
  const auto a = load_font_program(font_path());
  const auto b = load_font_program(font_path());
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->file_size, fs::file_size(font_path()));
  EXPECT_NE(a->glyph(U'中'), 0);
  EXPECT_EQ(a->glyph(U'\uE000'), 0);
  EXPECT_EQ(a->width_1000(a->glyph(U'中')), 1000);

  const std::string dir = temp_dir("font-copy");
  const std::string copy = dir + "/font.ttf";
  fs::copy_file(font_path(), copy);
  const auto c = load_font_program(copy);
  EXPECT_NE(c.get(), a.get());
  const utimbuf times{1000000, 1000000};
  ASSERT_EQ(::utime(copy.c_str(), &times), 0);
  EXPECT_NE(load_font_program(copy).get(), c.get());
  fs::remove(copy);
  EXPECT_THROW(load_font_program(copy), FontError);
}

// A copy of the shipped font in a folder of its own (no earlier load in this process knows it),
// with a cache folder that does not exist yet.
struct FontCopy {
  std::string dir, font, cache;
  std::string stored() const { return font_stream_cache_file(cache, font); }
};

FontCopy font_copy(const std::string& name) {
  FontCopy f;
  f.dir = temp_dir(name);
  f.font = f.dir + "/font.ttf";
  f.cache = f.dir + "/cache/velmora-2024";
  fs::copy_file(font_path(), f.font);
  return f;
}

std::string bytes_of(const StreamBytes& s) {
  std::string out;
  s.read([&](const std::uint8_t* piece, std::size_t size) { out.append(reinterpret_cast<const char*>(piece), size); });
  return out;
}

TEST(PdfFontStreamCache, StoredOnceAndUsedByLaterForms) {
  const FontCopy f = font_copy("cache-hit");
  const auto first = build_font_program(f.font, f.cache);
  EXPECT_FALSE(first->stream_from_cache);
  ASSERT_TRUE(fs::is_regular_file(f.stored()));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.cache), fs::directory_iterator()), 1);  // no temporary left

  const auto second = build_font_program(f.font, f.cache);
  EXPECT_TRUE(second->stream_from_cache);
  EXPECT_EQ(bytes_of(second->stream), bytes_of(first->stream));
  // The stored metrics are the parsed ones.
  EXPECT_EQ(second->postscript_name, first->postscript_name);
  EXPECT_EQ(second->units_per_em, first->units_per_em);
  EXPECT_TRUE(std::equal(std::begin(second->bbox), std::end(second->bbox), std::begin(first->bbox)));
  EXPECT_EQ(second->ascent, first->ascent);
  EXPECT_EQ(second->descent, first->descent);
  EXPECT_EQ(second->cap_height, first->cap_height);
  EXPECT_EQ(second->italic_angle, first->italic_angle);
  EXPECT_EQ(second->file_size, first->file_size);
  EXPECT_GT(first->codes.size(), 30000u);
  EXPECT_TRUE(std::ranges::equal(second->codes, first->codes));
  EXPECT_TRUE(std::ranges::equal(second->glyph_ids, first->glyph_ids));
  EXPECT_TRUE(std::ranges::equal(second->advances, first->advances));
  EXPECT_EQ(second->glyph(U'中'), first->glyph(U'中'));

  // The form made with the stored stream still carries the whole font.
  const std::string pdf = f.dir + "/form.pdf";
  EXPECT_EQ(generate(pdf, full_resume_doc(""), f.font, f.cache)["result"], "ok") << pdf;
  EXPECT_TRUE(load_font_program(f.font, f.cache)->stream_from_cache);
  expect_whole_font_embedded(pdf, f.font);
  EXPECT_EQ(run("qpdf --check '" + pdf + "'").status, 0);
}

// The full form generated into a new FIFO at `fifo`, what came through it in `piped`. The
// reading end is open before the form is written: the writer does not wait for a reader and
// fails without one. A writing end of our own keeps the reader from seeing the end of the
// stream before the writer has come.
Json generate_into_pipe(const std::string& fifo, const std::string& font, const std::string& cache,
                        std::string& piped) {
  if (::mkfifo(fifo.c_str(), 0600) != 0) return {{"result", "test: mkfifo failed"}};
  const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int keep = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0 || keep < 0 || ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0)
    return {{"result", "test: cannot open the FIFO"}};
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<std::size_t>(n));
  });
  const Json answer = generate(fifo, full_resume_doc(""), font, cache);
  ::close(keep);
  reader.join();
  ::close(in);
  return answer;
}

// The stored stream is copied into a regular file by the kernel; into a pipe it goes through
// the process. Either way the form is the same, byte for byte.
TEST(PdfFontStreamCache, AFormThroughAPipeIsTheSameForm) {
  const FontCopy f = font_copy("cache-pipe");
  const std::string pdf = f.dir + "/form.pdf", fifo = f.dir + "/pipe";
  build_font_program(f.font, f.cache);  // stores the stream
  ASSERT_EQ(generate(pdf, full_resume_doc(""), f.font, f.cache)["result"], "ok");
  ASSERT_TRUE(load_font_program(f.font, f.cache)->stream_from_cache);
  std::string piped;
  const Json answer = generate_into_pipe(fifo, f.font, f.cache, piped);
  EXPECT_EQ(answer["result"], "ok") << answer.dump();
  const std::string written = read_file(pdf);
  EXPECT_GT(written.size(), 8u << 20);
  EXPECT_TRUE(piped == written) << piped.size() << " bytes through the pipe, " << written.size() << " in the file";
}

TEST(PdfFontStreamCache, AnotherFontUnderTheSamePathIsCompressedAgain) {
  const FontCopy f = font_copy("cache-stale");
  const std::string good = bytes_of(build_font_program(f.font, f.cache)->stream);

  // A new time stamp.
  const utimbuf then{1000000, 1000000};
  ASSERT_EQ(::utime(f.font.c_str(), &then), 0);
  EXPECT_FALSE(build_font_program(f.font, f.cache)->stream_from_cache);
  EXPECT_TRUE(build_font_program(f.font, f.cache)->stream_from_cache);  // stored anew

  // Same size and time stamp, another font: here a table whose checksum differs.
  std::string bytes = read_file(f.font);
  bytes[12 + 4] = static_cast<char>(bytes[12 + 4] ^ 0x5A);
  write_file(f.font, bytes);
  ASSERT_EQ(::utime(f.font.c_str(), &then), 0);
  const auto changed = build_font_program(f.font, f.cache);
  EXPECT_FALSE(changed->stream_from_cache);
  EXPECT_NE(bytes_of(changed->stream), good);
}

// The stored file's layout: a fixed header (magic; the font's size, time stamp and digest; the
// CRC-32s of the metrics and of the stream; their lengths), the metrics (a fixed part, the name
// padded to 4 bytes, the code points, their glyphs, the advances), the stream.
constexpr std::size_t kStoredHeader = 52;
constexpr std::size_t kMetricsFixed = 56;

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

void put_le32(std::string& s, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The file with the metrics' checksum made to hold again after a change in them.
std::string with_crc_fixed(std::string file) {
  const auto* metrics = reinterpret_cast<const Bytef*>(file.data() + kStoredHeader);
  put_le32(file, 28, static_cast<std::uint32_t>(::crc32_z(0, metrics, le32(file, 36))));
  return file;
}

std::string flipped(std::string s, std::size_t at) {
  s[at] = static_cast<char>(s[at] ^ 1);
  return s;
}

TEST(PdfFontStreamCache, ShortOrDamagedFilesAreNotUsed) {
  const FontCopy f = font_copy("cache-damaged");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const std::string good_file = read_file(f.stored());
  const std::size_t stream_at = good_file.size() - good_stream.size();
  ASSERT_EQ(le32(good_file, 36), stream_at - kStoredHeader);  // the metrics' length
  const std::size_t metrics = kStoredHeader;
  std::string no_em = good_file;  // the metrics start with the em size
  put_le32(no_em, metrics, 0);
  std::string huge_count = good_file;  // the count of mapped code points
  put_le32(huge_count, metrics + 48, 0x10000000);
  std::string out_of_order = good_file;  // the 101st code point as the 100th
  const std::size_t codes = metrics + kMetricsFixed + ((le32(good_file, metrics + 36) + 3) & ~3u);
  put_le32(out_of_order, codes + 4 * 100, le32(good_file, codes + 4 * 99));
  const std::pair<const char*, std::string> damages[] = {
      {"empty", ""},
      {"header only", good_file.substr(0, kStoredHeader)},
      {"metrics only", good_file.substr(0, stream_at)},
      {"one byte short", good_file.substr(0, good_file.size() - 1)},
      {"one byte more", good_file + "x"},
      {"magic", flipped(good_file, 0)},
      {"stored font size", flipped(good_file, 8)},
      {"stored metrics CRC", flipped(good_file, 28)},
      {"stored stream length", flipped(good_file, 44)},
      {"the metrics", flipped(good_file, kStoredHeader + (stream_at - kStoredHeader) / 2)},
      {"zlib header", flipped(good_file, stream_at)},
      // Made to pass the checksum: the metrics themselves are checked too.
      {"an em of 0", with_crc_fixed(no_em)},
      {"a count past the end", with_crc_fixed(huge_count)},
      {"the map out of order", with_crc_fixed(out_of_order)},
  };
  for (const auto& [what, damaged] : damages) {
    write_file(f.stored(), damaged);
    const auto program = build_font_program(f.font, f.cache);
    EXPECT_FALSE(program->stream_from_cache) << what;
    EXPECT_TRUE(bytes_of(program->stream) == good_stream) << what;
    EXPECT_GT(program->codes.size(), 30000u) << what;
    EXPECT_TRUE(read_file(f.stored()) == good_file) << what << ": stored whole again";
  }
  // A folder where the file should be is left alone.
  fs::remove(f.stored());
  fs::create_directory(f.stored());
  EXPECT_FALSE(build_font_program(f.font, f.cache)->stream_from_cache);
  EXPECT_TRUE(fs::is_directory(f.stored()));
}

// The stored stream is checked as it is first copied into a form. A damaged one fails that form,
// which is then made from the font itself: the form holds the whole font all the same, nothing
// is left behind, and the stored file is written whole again. A pipe gets the stream only once
// it has passed the check.
TEST(PdfFontStreamCache, ADamagedStoredStreamIsFoundAsItIsWritten) {
  const FontCopy f = font_copy("cache-stream");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const std::string good_file = read_file(f.stored());
  const std::size_t stream_at = good_file.size() - good_stream.size();
  const std::pair<const char*, std::size_t> damages[] = {
      {"the first byte after the zlib header", stream_at + 2},
      {"the middle of the stream", stream_at + good_stream.size() / 2},
      {"the last stream byte", good_file.size() - 1},
  };
  int round = 0;
  for (const auto& [what, at] : damages) {
    // A font path of its own each time, which no earlier load in this process knows.
    const std::string font = f.dir + "/font-" + std::to_string(round++) + ".ttf";
    fs::copy_file(f.font, font);
    const utimbuf same{1000000, 1000000};
    ASSERT_EQ(::utime(font.c_str(), &same), 0);
    build_font_program(font, f.cache);
    const std::string stored = font_stream_cache_file(f.cache, font);
    const std::string good = read_file(stored);
    write_file(stored, flipped(good, at));

    const auto damaged = build_font_program(font, f.cache);
    ASSERT_TRUE(damaged->stream_from_cache) << what;  // the metrics are good
    EXPECT_THROW(damaged->stream.check(), StreamDamaged) << what;

    const std::string pdf = f.dir + "/form.pdf";
    const Json answer = generate(pdf, full_resume_doc(""), font, f.cache);
    ASSERT_EQ(answer.value("result", ""), "ok") << what << ": " << answer.dump();
    expect_whole_font_embedded(pdf, font);
    EXPECT_TRUE(read_file(stored) == good) << what << ": stored whole again";
    for (const auto& entry : fs::directory_iterator(f.dir))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << what << ": " << entry.path();
  }

  const std::string font = f.dir + "/font-pipe.ttf";
  fs::copy_file(f.font, font);
  build_font_program(font, f.cache);
  const std::string stored = font_stream_cache_file(f.cache, font);
  const std::string good = read_file(stored);
  write_file(stored, flipped(good, stream_at + good_stream.size() / 2));
  std::string piped;
  const Json answer = generate_into_pipe(f.dir + "/pipe", font, f.cache, piped);
  ASSERT_EQ(answer.value("result", ""), "ok") << answer.dump();
  const std::string piped_pdf = f.dir + "/piped.pdf";
  write_file(piped_pdf, piped);
  expect_whole_font_embedded(piped_pdf, font);
  EXPECT_TRUE(read_file(stored) == good) << "stored whole again";
}

std::string written_by(const StreamBytes& stream) {
  std::FILE* file = std::tmpfile();
  stream.write_to(file);
  std::fflush(file);
  std::string out(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  const std::size_t n = std::fread(out.data(), 1, out.size(), file);
  std::fclose(file);
  out.resize(n);
  return out;
}

// Used a second time, the stored stream is taken into memory, and checked once more on the way:
// a file changed in place since the first use is found out.
TEST(PdfFontStreamCache, AStreamUsedAgainIsKeptAndCheckedAgain) {
  const FontCopy f = font_copy("cache-kept");
  const std::string good_stream = bytes_of(build_font_program(f.font, f.cache)->stream);
  const auto program = build_font_program(f.font, f.cache);
  ASSERT_TRUE(program->stream_from_cache);
  EXPECT_TRUE(written_by(program->stream) == good_stream) << "the first use, copied by the kernel";

  const std::string good_file = read_file(f.stored());
  const std::size_t stream_at = good_file.size() - good_stream.size();
  {
    std::fstream in_place(f.stored(), std::ios::in | std::ios::out | std::ios::binary);
    in_place.seekp(static_cast<std::streamoff>(stream_at + good_stream.size() / 3));
    in_place.put(static_cast<char>(good_file[stream_at + good_stream.size() / 3] ^ 1));
  }
  EXPECT_THROW(written_by(program->stream), StreamDamaged) << "changed in place after its check";
  write_file(f.stored(), good_file);
  EXPECT_TRUE(written_by(program->stream) == good_stream) << "the second use, from memory";
  EXPECT_TRUE(written_by(program->stream) == good_stream) << "and after";
}

TEST(PdfFontStreamCache, AnUnwritableCacheFolderOnlyCostsTime) {
  const FontCopy f = font_copy("cache-unwritable");
  write_file(f.dir + "/not-a-folder", "x");
  const std::string cache = f.dir + "/not-a-folder/velmora-2024";
  EXPECT_FALSE(build_font_program(f.font, cache)->stream_from_cache);
  EXPECT_FALSE(build_font_program(f.font, cache)->stream_from_cache);
  const std::string pdf = f.dir + "/form.pdf";
  EXPECT_EQ(generate(pdf, Json::object(), f.font, cache)["result"], "ok");
  EXPECT_EQ(read_file(f.dir + "/not-a-folder"), "x");
  EXPECT_EQ(run("qpdf --check '" + pdf + "'").status, 0);
}

}  // namespace
}  // namespace quorvane::pdf
