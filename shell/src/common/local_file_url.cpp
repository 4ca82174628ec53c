#include "common/local_file_url.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "common/bridge_message.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::shell {

std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = text::hex_digit(in[i + 1]), lo = text::hex_digit(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string local_file_url(std::string_view host, const std::string& path) {
  return std::string(kLocalFileScheme) + "://" + std::string(host) + "/" + percent_encode(path);
}

std::optional<std::string> local_file_refusal(std::string_view uri, std::string_view origin_header,
                                              std::string_view referer_header, std::string_view host,
                                              std::string_view page_origin) {
  const std::string own = std::string(kLocalFileScheme) + "://" + std::string(host);
  if (host.empty() || !same_key(uri_origin(uri), own)) return "not a local-file URL of this run";
  const auto ours = [&](const std::string& origin) { return origin == page_origin || same_key(origin, own); };
  if (!origin_header.empty() && !ours(std::string(origin_header))) return "request from another origin";
  if (!referer_header.empty() && !ours(uri_origin(referer_header))) return "request from another origin";
  return std::nullopt;
}

std::optional<std::filesystem::path> local_file_path(std::string_view url_path) {
  if (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
  auto decoded = percent_decode(url_path);
  if (!decoded || decoded->empty() || decoded->front() != '/' || decoded->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // As written: its links and ".." are for the scope's check to resolve.
  return std::filesystem::path(*decoded);
}

std::string content_type_for(const std::filesystem::path& path) {
  static const std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".pdf", "application/pdf"}, {".html", "text/html"}, {".htm", "text/html"},
      {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".txt", "text/plain"}, {".svg", "image/svg+xml"},
      {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".ico", "image/vnd.microsoft.icon"},
      {".mp4", "video/mp4"}, {".webm", "video/webm"}, {".woff2", "font/woff2"},
      {".ttf", "font/ttf"}, {".xml", "application/xml"},
  }};
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace quorvane::shell
