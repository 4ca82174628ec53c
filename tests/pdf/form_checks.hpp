#pragma once
// Checks on written forms shared by the tests that read them back.
#include <string>

#include "quorvane/json/json.hpp"
#include "test_support.hpp"

namespace quorvane::pdf::testing {

// generate_resume_pdf's answer, parsed.
Json generate(const std::string& file, const Json& doc, const std::string& font = font_path(),
              const std::string& cache = {});

// pdffonts sees one embedded CID TrueType font, and its FontFile2 is the font file byte for byte.
void expect_whole_font_embedded(const std::string& pdf_file, const std::string& font_file);

// The full form generated into a new FIFO at `fifo`, what came through it in `piped`. The
// reading end is open before the form is written: the writer does not wait for a reader and
// fails without one. A writing end of our own keeps the reader from seeing the end of the
// stream before the writer has come.
Json generate_into_pipe(const std::string& fifo, const std::string& font, const std::string& cache,
                        std::string& piped);

}  // namespace quorvane::pdf::testing
