#include <stdexcept>

#include "quorvane/resume/upload.hpp"
#include "quorvane/resume/write_resume.hpp"

namespace quorvane::resume {

bool write_resume(const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error("command write_resume is not available in this build yet");
}

void upload_file(std::string, std::string, Headers, std::function<void(Json)>,
                 std::function<void(std::string)> reject) {
  reject("command upload_file is not available in this build yet");
}

Json query_upload_progress() {
  throw std::runtime_error("command query_upload_progress is not available in this build yet");
}

}  // namespace quorvane::resume
