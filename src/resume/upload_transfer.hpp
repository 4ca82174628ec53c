#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/resume/upload.hpp"

namespace quorvane::resume {

struct UploadSettings {
  // Connecting, sending the body and reading the whole answer.
  std::chrono::milliseconds time_limit{60'000};
};

// upload_file with settings other than the defaults (tests shorten the limit).
void upload_file_with(const UploadSettings& settings, std::string url, std::string filename,
                      Headers headers, std::function<void(Json)> resolve,
                      std::function<void(std::string)> reject);

// The UploadReply for an answer that arrived: the body decoded as its
// Content-Type says, then parsed, or the malformed-reply form.
Json decode_upload_reply(std::string_view body, std::string_view content_type);

// The two UploadReply error objects.
Json connection_error_reply(const std::string& error);
Json format_error_reply(const std::string& error, const std::string& raw);

// Why HTTP does not allow this header, or nothing when it does.
std::optional<std::string> header_error(std::string_view name, std::string_view value);

}  // namespace quorvane::resume
