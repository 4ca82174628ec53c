/*
 * End-to-end tests of generate_resume_pdf. It takes an output path, the resume JSON text and a
 * font path, and returns a JSON answer string: result "ok" with the canonical filename, or result
 * "error" with a message. The written files are checked with qpdf, pdfinfo, pdftotext, pdfimages,
 * pdftoppm and ImageMagick's convert, run through run(). A fixture writes one full form for the
 * whole suite; the other tests cover empty documents, PNG transparency, crowded tables, rewriting,
 * failures and their order, FIFOs, devices, symlinks, missing folders, and the wording of
 * failure_message. A failure must leave an earlier file and its folder as they were.
 */
#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <new>
#include <regex>
#include <system_error>

#include "form_checks.hpp"
#include "font_program.hpp"
#include "form_error.hpp"

namespace quorvane::pdf {
namespace {

namespace fs = std::filesystem;
using testing::data_url;
using testing::expect_whole_font_embedded;
using testing::font_path;
using testing::full_resume_doc;
using testing::generate;
using testing::make_jpeg;
using testing::make_png;
using testing::read_file;
using testing::run;
using testing::temp_dir;
using testing::write_file;

// Spaces, newlines and form feeds are dropped from pdftotext's raw output, so expected strings
// match however the text was split or spaced on the page.
std::string compact_text(const std::string& pdf) {
  std::string out;
  for (const char c : run("pdftotext -raw '" + pdf + "' -").output)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

class PdfGeneratedForm : public ::testing::Test {
 protected:
  // The full form with a 295 × 413 JPEG photo is written once per suite. The statics are pointers
  // because they are created here and deleted in TearDownTestSuite.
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
  // The path goes through a folder x that does not exist, so it must fail rather than be shortened
  // by text to the canonical path.
  const std::string missing =
      generate_resume_pdf(*dir_ + "/./x/../110101200001011234.pdf", full_resume_doc("").dump(), font_path());
  EXPECT_EQ(missing.find("\"filename\":\"" + *full_ + "\""), std::string::npos)
      << "a missing folder in the path must fail";
  EXPECT_EQ(Json::parse(missing).value("result", ""), "error") << missing;
  // rfind with position 0 returns 0 only when the message starts with "Error: ".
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
  // 595.276 × 841.89 pt is 210 × 297 mm.
  EXPECT_TRUE(std::regex_search(r.output, std::regex("Page size: +595.276 x 841.89 pts \\(A4\\)"))) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("PDF version: +1.3\n"))) << r.output;
}

TEST_F(PdfGeneratedForm, OneWholeCidTrueTypeFont) { expect_whole_font_embedded(*full_, font_path()); }

TEST_F(PdfGeneratedForm, EachPageHasOneLayerNamedLayer1) {
  QPDF pdf;
  pdf.processFile(full_->c_str());
  // Each page has one optional content group named "Layer 1", listed in /OCProperties and
  // referenced from the page's resources as /OC0.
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
  // In the compacted text a label runs straight into its value, as in 姓名张三.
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
  // The JPEG is embedded at its own pixel size with jpeg encoding and has no soft mask.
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
  // A point away from the photo stays white paper.
  const auto paper = run("convert '" + prefix + "-1.png' -format '%[pixel:p{300,600}]' info:");
  EXPECT_EQ(paper.output, "srgb(255,255,255)") << paper.output;
}

TEST(PdfGenerateResumePdf, EmptyDocumentStillMakesTheWholeForm) {
  const std::string dir = temp_dir("empty-doc");
  // A top-level object, an array and null are all accepted and drawn as an empty document.
  for (const char* content : {"{}", "[1,2]", "null"}) {
    const std::string file = dir + "/empty.pdf";
    const Json answer = Json::parse(generate_resume_pdf(file, content, font_path()));
    ASSERT_EQ(answer.value("result", ""), "ok") << answer.dump();
    EXPECT_EQ(run("qpdf --check '" + file + "'").status, 0);
    const std::string text = compact_text(file);
    // With no birthday given, 1970年1月1日 is printed.
    for (const char* s : {"中央国家机关报名申请表（A表）", "国考报名序号：求职意向", "出生年月1970年1月1日", "家庭成员和主要社会关系",
                          "是否有涉外情况（如有请注明）", "请手写以下内容："})
      EXPECT_NE(text.find(s), std::string::npos) << content << " " << s;
    // The transparent placeholder stands in for the photo.
    const auto images = run("pdfimages -list '" + file + "'").output;
    // The placeholder is 295 × 413 and carries a gray soft mask.
    EXPECT_TRUE(std::regex_search(images, std::regex("image +295 +413 +rgb"))) << images;
    EXPECT_TRUE(std::regex_search(images, std::regex("smask +295 +413 +gray"))) << images;
  }
}

TEST(PdfGenerateResumePdf, PngPhotoWithTransparency) {
  const std::string dir = temp_dir("png");
  // The data URL declares image/jpeg while the bytes are a PNG with alpha. The image is still
  // decoded, embedded as plain image data, and its alpha becomes a soft mask.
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
  // Every name carries a character beyond the Basic Multilingual Plane and a private-use
  // character, and the 40 rows crowd the family table.
  for (int i = 0; i < 40; ++i) rows.push_back({{"appellation", "亲属"}, {"name", "名\U0001F600\uE000"}});
  doc["family_members"]["rows"] = rows;
  // 3000 characters overflow the hobbies cell, yet the file is still written and passes qpdf.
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
  // Both answers name the same canonical file. The file holds the second document, and the folder
  // keeps only that one file.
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

// GoogleTest prints a parameter through PrintTo, so a failing case shows its name.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PdfGenerateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PdfGenerateFailure, AnswersErrorAndLeavesTheEarlierFile) {
  const auto& c = GetParam();
  const std::string dir = temp_dir(std::string("fail-") + c.name);
  const std::string file = dir + "/old.pdf";
  // An earlier file whose bytes must survive any failure.
  write_file(file, "earlier file");
  const std::string text = generate_resume_pdf(file, c.content, c.font);
  const Json answer = Json::parse(text);
  // The error answer has exactly two keys, and result comes first.
  ASSERT_EQ(answer.size(), 2U);
  EXPECT_EQ(answer.begin().key(), "result");
  EXPECT_EQ(answer.value("result", ""), "error") << text;
  const std::string message = answer.value("message", "");
  EXPECT_FALSE(message.empty());
  // An empty prefix accepts any message.
  EXPECT_TRUE(message.starts_with(c.message_prefix)) << message;
  EXPECT_EQ(read_file(file), "earlier file");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

std::string with_photo(const std::string& photo) { return full_resume_doc(photo).dump(); }

// Only the two cases that reach image decoding fix their message; the others need only a non-empty
// one. Each case's name becomes its test-name suffix.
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
  // Each case carries more than one fault, and the message shows which step fails first. The
  // output path is a folder, so the file step fails last in every case.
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
    // dir must still hold only a-folder, with no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.what;
  }

  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read end is opened first and non-blocking, so a writer could open the FIFO at once. Any
  // byte it wrote would be readable here.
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
  // The missing folders are not created.
  EXPECT_EQ(missing.dump(), R"({"result":"error","message":"Error: No such file or directory"})");
  EXPECT_FALSE(fs::exists(dir + "/no"));
  const Json is_dir = generate(dir, Json::object());
  EXPECT_EQ(is_dir.value("message", ""), "Error: Is a directory");
  // Every write to /dev/full fails with ENOSPC, and the device itself must stay as it is.
  const Json full = generate("/dev/full", Json::object());
  EXPECT_EQ(full.value("result", ""), "error");
  EXPECT_NE(full.value("message", "").find("No space left on device"), std::string::npos) << full.dump();
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // An empty path fails like a missing file.
  EXPECT_EQ(generate("", Json::object()).value("message", ""), "Error: No such file or directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

// A FIFO that nobody reads: the window's call is answered at once, not held until a reader comes.
TEST(PdfGenerateResumePdf, AFifoNobodyReadsIsAnsweredAtOnce) {
  const std::string fifo = temp_dir("fifo-unread") + "/form.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The call runs on another thread so the test can unblock it if it waits.
  auto made = std::async(std::launch::async, [&] { return generate(fifo, full_resume_doc("")); });
  if (made.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "the form waits for a reader";
    // A reader that takes what comes, so that the test fails rather than hangs.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char buffer[65536];
    while (made.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
      (void)!::read(reader, buffer, sizeof buffer);
    ::close(reader);
  }
  // POSIX gives ENXIO, with this text, to a non-blocking write-only open of a FIFO that has no
  // reader.
  EXPECT_EQ(made.get().dump(), R"({"result":"error","message":"Error: No such device or address"})");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// The answer names the file where it landed, canonical: dots resolved, links followed to the
// file written, a device as it is.
TEST(PdfGenerateResumePdf, AnswersTheCanonicalPathOfWhatWasWritten) {
  const std::string dir = temp_dir("canonical");
  fs::create_directories(dir + "/sub");
  // Dots are resolved.
  EXPECT_EQ(generate(dir + "/sub/../a.pdf", Json::object()).value("filename", ""), dir + "/a.pdf");
  write_file(dir + "/real.pdf", "old");
  fs::create_symlink(dir + "/real.pdf", dir + "/link.pdf");
  // The symlink is followed and the answer names its target, while the link itself stays a link.
  EXPECT_EQ(generate(dir + "/link.pdf", Json::object()).value("filename", ""), dir + "/real.pdf");
  EXPECT_TRUE(fs::is_symlink(dir + "/link.pdf"));
  EXPECT_EQ(run("qpdf --check '" + dir + "/real.pdf'").status, 0);
  // A device path is answered as it was given.
  EXPECT_EQ(generate("/dev/null", Json::object()).value("filename", ""), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // The byte 0xFF is not valid UTF-8, so this path cannot appear in the answer and is refused with
  // a fixed message.
  const Json not_utf8 = generate(dir + "/\xFF.pdf", Json::object());
  EXPECT_EQ(not_utf8.value("message", ""), "path contains invalid UTF-8 characters") << not_utf8.dump();
}

// Every failure becomes the text of the failure answer in one place.
TEST(PdfFailureMessage, EachKindOfFailureWorded) {
  const struct {
    // failure_message keeps a FormError's text as it is and prefixes every other failure with
    // "Error: ". A system_error gives only its errno text, and a thrown value that is not an
    // exception gets a fixed text.
    std::exception_ptr failure;
    const char* message;
  } cases[] = {
      {std::make_exception_ptr(FormError("Failed to decode image data")), "Failed to decode image data"},
      {std::make_exception_ptr(StreamDamaged()), "Error: the font's stored stream is damaged"},
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "cannot write x")),
       "Error: No space left on device"},
      {std::make_exception_ptr(std::runtime_error("disk went away")), "Error: disk went away"},
      {std::make_exception_ptr(std::bad_alloc()), "Error: std::bad_alloc"},
      {std::make_exception_ptr(42), "Error: an unknown failure"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_message(c.failure), c.message);
}

TEST(PdfGenerateResumePdf, PathsOutsideAsciiAreAnsweredInUtf8) {
  const std::string dir = temp_dir("utf8");
  fs::create_directories(dir + "/文档");
  const std::string text = generate_resume_pdf(dir + "/文档/张三.pdf", "{}", font_path());
  EXPECT_EQ(text, "{\"result\":\"ok\",\"filename\":\"" + dir + "/文档/张三.pdf\"}");
  // A backslash in a name is written doubled in the JSON text.
  const std::string odd = generate_resume_pdf(dir + "/a\\b.pdf", "{}", font_path());
  // The filename is JSON-escaped in the answer, while the file on disk keeps its single backslash.
  EXPECT_EQ(odd, "{\"result\":\"ok\",\"filename\":\"" + dir + "/a\\\\b.pdf\"}");
  EXPECT_TRUE(fs::exists(dir + "/a\\b.pdf"));
}

}  // namespace
}  // namespace quorvane::pdf
