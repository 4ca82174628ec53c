#include "pem.hpp"

#include <iostream>

#include "openssl_check.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "sm2_curve.hpp"

namespace quorvane::crypto {

using namespace detail;

namespace {

constexpr std::string_view begin_marker = "-----BEGIN ";
constexpr std::string_view end_marker = "-----END ";
constexpr std::string_view dashes = "-----";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void require_utf8(std::string_view text, std::string_view what) {
  try {
    utf8_text(Bytes(text.begin(), text.end()));
  } catch (const CryptoError&) {
    throw CryptoError("PEM " + std::string(what) + " is not valid UTF-8");
  }
}

// The label after a boundary marker at `at`, ending in "-----" on the same line;
// npos in `after` if the line holds no closing dashes.
std::string_view boundary_label(std::string_view text, std::size_t at, std::size_t& after) {
  const std::size_t close = text.find(dashes, at);
  const std::size_t line_end = text.find_first_of("\r\n", at);
  if (close == std::string_view::npos || (line_end != std::string_view::npos && line_end < close)) {
    after = std::string_view::npos;
    return {};
  }
  after = close + dashes.size();
  return text.substr(at, close - at);
}

// Lines up to the first empty line are headers ("name: value"), when there
// is an empty line at all; they do not affect the result.
std::string_view skip_headers(std::string_view content) {
  std::size_t line_start = 0;
  while (line_start < content.size()) {
    std::size_t line_end = content.find('\n', line_start);
    if (line_end == std::string_view::npos) return content;  // no empty line: no headers
    std::string_view line = content.substr(line_start, line_end - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      const std::string_view headers = content.substr(0, line_start);
      std::size_t h = 0;
      while (h < headers.size()) {
        const std::size_t e = headers.find('\n', h);
        const std::string_view header = headers.substr(h, e - h);
        if (header.find(':') == std::string_view::npos) {
          throw CryptoError("PEM header line without a colon");
        }
        h = e + 1;
      }
      require_utf8(headers, "header");
      return content.substr(line_end + 1);
    }
    line_start = line_end + 1;
  }
  return content;
}

// A key file is small: a FIFO, a device or anything large is refused before
// it can stall the command or fill memory.
std::string read_whole_file(const std::filesystem::path& file) {
  try {
    return files::read_regular_file(file.string(), files::small_file_limit);
  } catch (const files::ReadError& e) {
    throw CryptoError("cannot read key file " + file.string() + ": " + e.what());
  }
}

}  // namespace

Bytes detail::base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    throw CryptoError("PEM body is not valid Base64 (length " + std::to_string(text.size()) +
                      " is not a multiple of 4)");
  }
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/';
    if (!ok) {
      throw CryptoError("PEM body is not valid Base64 (bad character at position " +
                        std::to_string(i) + ")");
    }
  }
  Bytes out(text.size() / 4 * 3);
  if (text.empty()) return out;
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                checked_int(text.size(), "PEM body"));
  if (n < 0) throw_input_error("PEM body is not valid Base64");
  // DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

PemBlock detail::parse_first_pem_block(ByteView bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t after_begin = std::string_view::npos;
  std::string_view label;
  for (std::size_t at = text.find(begin_marker); at != std::string_view::npos;
       at = text.find(begin_marker, at + 1)) {
    label = boundary_label(text, at + begin_marker.size(), after_begin);
    if (after_begin != std::string_view::npos) break;
  }
  if (after_begin == std::string_view::npos) throw CryptoError("no PEM block found (no BEGIN line)");

  const std::size_t end_at = text.find(end_marker, after_begin);
  if (end_at == std::string_view::npos) throw CryptoError("PEM block has no END line");
  std::size_t after_end = 0;
  const std::string_view end_label = boundary_label(text, end_at + end_marker.size(), after_end);
  if (after_end == std::string_view::npos) throw CryptoError("PEM END line is not closed by -----");
  if (label.empty()) throw CryptoError("PEM block has an empty label");
  require_utf8(label, "label");
  if (label != end_label) {
    require_utf8(end_label, "label");
    throw CryptoError("PEM labels differ: BEGIN " + std::string(label) + ", END " +
                      std::string(end_label));
  }

  std::string_view content = text.substr(after_begin, end_at - after_begin);
  while (!content.empty() && is_space(content.front())) content.remove_prefix(1);
  while (!content.empty() && is_space(content.back())) content.remove_suffix(1);
  const std::string_view body_text = skip_headers(content);
  std::string body;
  for (char c : body_text) {
    if (!is_space(c)) body += c;
  }
  require_utf8(body, "body");
  return PemBlock{std::string(label), base64_decode(body)};
}

PemBlock detail::read_first_pem_block(const std::filesystem::path& file) {
  const std::string data = read_whole_file(file);
  try {
    return parse_first_pem_block(as_bytes(data));
  } catch (const CryptoError& e) {
    throw CryptoError("key file " + file.string() + ": " + e.what());
  }
}

Sm2PublicKey sm2_read_public_key_pem(const std::filesystem::path& file) {
  const PemBlock block = read_first_pem_block(file);
  try {
    return sm2_public_key_from_bytes(block.body);
  } catch (const CryptoError& e) {
    std::cerr << "Failed to read public key: " << e.what() << '\n';
    throw;
  }
}

std::string pem_file_body_hex(const std::filesystem::path& file) {
  return to_hex(read_first_pem_block(file).body);
}

}  // namespace quorvane::crypto
