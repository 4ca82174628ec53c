#pragma once
#include <string>

namespace quorvane::pdf {

// Writes the two-page application form for the ResumeDoc JSON text `content`
// and answers the compact JSON text of a PdfResult. font_path is the canonical
// path of the TrueType font, or empty when start-up could not resolve it.
// font_cache_dir keeps the font's compressed stream between processes; empty
// keeps nothing.
std::string generate_resume_pdf(const std::string& filename, const std::string& content,
                                const std::string& font_path, const std::string& font_cache_dir = {});

}  // namespace quorvane::pdf
