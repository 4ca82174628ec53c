#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

inline constexpr std::string_view kLocalFileScheme = "qvfile";

// "qvfile://localhost/<percent-encoded full path>"
std::string local_file_url(const std::string& path);

// The file path of a local-file URL's path part ("/%2Fhome%2F...pdf"); nothing
// when it is not an absolute path once decoded.
std::optional<std::filesystem::path> local_file_path(std::string_view url_path);

// Percent-decoding; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);
std::string percent_encode(std::string_view text);

// Content type of a file by its extension ("application/pdf" for ".pdf").
std::string content_type_for(const std::filesystem::path& path);

}  // namespace quorvane::shell
