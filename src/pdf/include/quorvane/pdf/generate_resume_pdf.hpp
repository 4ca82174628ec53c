#pragma once
#include <string>

namespace quorvane::pdf {

// Writes the two-page application form for the ResumeDoc JSON text `content`
// and answers the compact JSON text of a PdfResult. font_path is the canonical
// path of the TrueType font, or empty when start-up could not resolve it.
std::string generate_resume_pdf(const std::string& filename, const std::string& content,
                                const std::string& font_path);

}  // namespace quorvane::pdf
