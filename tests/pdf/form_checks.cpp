/*
 * Helpers shared by the form tests. generate passes a document to generate_resume_pdf as JSON text
 * and parses the JSON answer. expect_whole_font_embedded reads the form back two ways: through
 * pdffonts' table, and through qpdf, walking from the first page's /F1 font to its FontFile2
 * stream. generate_into_pipe sets up a FIFO and a reader thread before the form is written, so
 * that everything written arrives in `piped`.
 */
#include "form_checks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "quorvane/pdf/generate_resume_pdf.hpp"

namespace quorvane::pdf::testing {

Json generate(const std::string& file, const Json& doc, const std::string& font,
              const std::string& cache) {
  return Json::parse(generate_resume_pdf(file, doc.dump(), font, cache));
}

void expect_whole_font_embedded(const std::string& pdf_file, const std::string& font_file) {
  const auto r = run("pdffonts '" + pdf_file + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> rows;
  // The data rows of pdffonts' table start after the line of dashes under the column headings.
  std::size_t pos = r.output.find("---");
  pos = r.output.find('\n', pos);
  // The test pos + 1 < size stops at the final newline, so no empty row is added.
  while (pos != std::string::npos && pos + 1 < r.output.size()) {
    const std::size_t end = r.output.find('\n', pos + 1);
    rows.push_back(r.output.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  ASSERT_EQ(rows.size(), 1U) << r.output;
  // The columns after the name are type, encoding, emb, sub and uni: the font is embedded whole
  // (sub "no") and has a ToUnicode map.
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
  // The sizes are compared first, so memcmp never reads past the stream's buffer.
  ASSERT_EQ(data->getSize(), original.size());
  EXPECT_EQ(std::memcmp(data->getBuffer(), original.data(), original.size()), 0);
  // /Length1 holds the length of the uncompressed TrueType program, which must equal the font
  // file's size.
  EXPECT_EQ(file.getDict().getKey("/Length1").getIntValue(), static_cast<long long>(original.size()));
  EXPECT_TRUE(font.getKey("/ToUnicode").isStream());
  EXPECT_TRUE(font.getKey("/DescendantFonts").getArrayItem(0).getKey("/W").isArray());
}

Json generate_into_pipe(const std::string& fifo, const std::string& font, const std::string& cache,
                        std::string& piped) {
  if (::mkfifo(fifo.c_str(), 0600) != 0) return {{"result", "test: mkfifo failed"}};
  // Opened non-blocking, the read end returns at once even though no writer exists yet.
  const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int keep = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  // Clearing O_NONBLOCK makes read wait for data instead of failing with EAGAIN.
  if (in < 0 || keep < 0 || ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0)
    return {{"result", "test: cannot open the FIFO"}};
  std::thread reader([&] {
    char buffer[65536];
    // read returns 0 only once every writer has closed, so the loop ends after both keep and the
    // form's writer are closed.
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<std::size_t>(n));
  });
  const Json answer = generate(fifo, full_resume_doc(""), font, cache);
  ::close(keep);
  reader.join();
  ::close(in);
  return answer;
}

}  // namespace quorvane::pdf::testing
