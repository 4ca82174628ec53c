#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <stdexcept>

namespace quorvane::pdf {

std::string generate_resume_pdf(const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error("command generate_resume_pdf is not available in this build yet");
}

}  // namespace quorvane::pdf
