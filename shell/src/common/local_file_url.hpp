#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

inline constexpr std::string_view kLocalFileScheme = "qvfile";

// "qvfile://<host>/<percent-encoded full path>". The host is a secret of the
// run that only the shell's own top frame is given, so a frame of another
// origin cannot name a local file, not even to probe it as an image.
std::string local_file_url(std::string_view host, const std::string& path);

// Why a local-file request must not be answered; nothing when it may be. Its URL
// must carry this run's host, and the Origin and Referer headers, where WebKit
// sends them (fetches do, image and frame loads do not), must name the page's
// origin or this run's local-file origin.
std::optional<std::string> local_file_refusal(std::string_view uri, std::string_view origin_header,
                                              std::string_view referer_header, std::string_view host,
                                              std::string_view page_origin);

// The file path of a local-file URL's path part ("/%2Fhome%2F...pdf"); nothing
// when it is not an absolute path once decoded.
std::optional<std::filesystem::path> local_file_path(std::string_view url_path);

// Percent-decoding; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);
std::string percent_encode(std::string_view text);

// Content type of a file by its extension ("application/pdf" for ".pdf").
std::string content_type_for(const std::filesystem::path& path);

}  // namespace quorvane::shell
