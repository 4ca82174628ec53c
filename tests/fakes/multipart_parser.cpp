/*
 * Parses multipart/form-data bodies for tests. boundary_parameter takes the boundary from a
 * Content-Type, and a MultipartParser built with it receives the body through feed in chunks of
 * any size; take_parts then hands over the parts it found. feed moves through preamble, delimiter,
 * header and body states, and holds unmatched bytes in pending_ only until a whole delimiter can
 * be recognised. Body bytes add to each part's size and CRC-32, and are stored only when bodies
 * are kept.
 */
#include "multipart_parser.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace quorvane::fakes {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// name=value pairs after the first ';', values as tokens or quoted strings.
struct Param {
  std::string name;
  std::string raw;    // as written (quoted strings without their quotes)
  std::string value;  // quoted pairs undone
};

// Appends each name=value pair to params. Returns false when a pair lacks '=' or a quoted value is
// never closed, and the pairs read before that point stay in params.
bool parse_params(std::string_view text, std::vector<Param>& params) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ';')) ++i;
    if (i >= text.size()) break;
    const std::size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) return false;
    Param param;
    param.name = lower(trim(text.substr(i, eq - i)));
    i = eq + 1;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        param.raw += c;
        // A backslash stays in raw together with the character it escapes, while value keeps only
        // that character. For example, filename="a\"b" gives raw a\"b and value a"b.
        if (c == '\\' && i < text.size()) {
          param.raw += text[i];
          param.value += text[i++];
        } else {
          param.value += c;
        }
      }
      if (!closed) return false;
    } else {
      const std::size_t end = std::min(text.find(';', i), text.size());
      param.raw = std::string(trim(text.substr(i, end - i)));
      param.value = param.raw;
      i = end;
    }
    params.push_back(std::move(param));
  }
  return true;
}

}  // namespace

// Only a multipart/form-data type, in any case and followed by parameters, yields a boundary. The
// first boundary parameter wins, and a malformed parameter list yields empty.
std::string boundary_parameter(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  if (semicolon == std::string_view::npos) return {};
  if (lower(trim(content_type.substr(0, semicolon))) != "multipart/form-data") return {};
  std::vector<Param> params;
  if (!parse_params(content_type.substr(semicolon + 1), params)) return {};
  for (const auto& p : params) {
    if (p.name == "boundary") return p.value;
  }
  return {};
}

// Sets the lower-cased disposition type, and with no ';' the call succeeds with nothing more. If
// name or filename appears more than once, the later value overwrites the earlier one.
bool parse_disposition(std::string_view value, ReceivedPart& part) {
  const auto semicolon = value.find(';');
  part.disposition = lower(trim(value.substr(0, semicolon)));
  if (semicolon == std::string_view::npos) return true;
  std::vector<Param> params;
  if (!parse_params(value.substr(semicolon + 1), params)) return false;
  for (const auto& p : params) {
    if (p.name == "name") part.name = p.value;
    if (p.name == "filename") {
      part.filename_raw = p.raw;
      part.filename = p.value;
    }
  }
  return true;
}

std::optional<std::string> ReceivedPart::header(std::string_view wanted) const {
  const std::string key = lower(wanted);
  for (const auto& [header_name, value] : headers) {
    if (lower(header_name) == key) return value;
  }
  return std::nullopt;
}

// pending_ starts with CRLF so that a boundary line at the very start of the body still matches a
// delimiter that itself begins with CRLF.
MultipartParser::MultipartParser(std::string boundary, bool keep_bodies)
    : delimiter_("\r\n--" + boundary), keep_bodies_(keep_bodies), pending_("\r\n") {}

void MultipartParser::fail(std::string why) {
  if (problem_.empty()) problem_ = std::move(why);
  state_ = State::done;
}

void MultipartParser::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  // emit runs only in the body state, which is reached after after_delimiter has pushed a part, so
  // back() exists.
  ReceivedPart& part = parts_.back();
  part.size += bytes.size();
  part.crc32 = static_cast<std::uint32_t>(
      ::crc32(part.crc32, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uInt>(bytes.size())));
  if (keep_bodies_) part.body.append(bytes);
}

void MultipartParser::feed(std::string_view data) {
  if (state_ == State::done) return;  // the epilogue is ignored
  pending_.append(data);
  for (;;) {
    switch (state_) {
      case State::preamble:
      case State::body: {
        const auto at = pending_.find(delimiter_);
        if (at == std::string::npos) {
          // Without a match, the last delimiter-length-minus-one bytes are held back in case a
          // delimiter straddles this chunk and the next. With boundary "xyz" the delimiter is 7
          // bytes, so 6 bytes stay.
          const std::size_t keep = std::min(pending_.size(), delimiter_.size() - 1);
          if (state_ == State::body) emit(std::string_view(pending_).substr(0, pending_.size() - keep));
          pending_.erase(0, pending_.size() - keep);
          return;
        }
        if (state_ == State::body) emit(std::string_view(pending_).substr(0, at));
        pending_.erase(0, at + delimiter_.size());
        state_ = State::after_delimiter;
        break;
      }
      case State::after_delimiter: {
        // A boundary line is followed by "--" for the last one or by CRLF before a part, and both
        // checks need two bytes.
        if (pending_.size() < 2) return;
        if (pending_.compare(0, 2, "--") == 0) {
          state_ = State::done;
          pending_.clear();
          return;
        }
        if (pending_.compare(0, 2, "\r\n") != 0) return fail("junk after a boundary line");
        pending_.erase(0, 2);
        parts_.emplace_back();
        state_ = State::headers;
        break;
      }
      case State::headers: {
        std::size_t end = 0;
        // A blank line right away means the part has no headers. end stays 0, and the erase below
        // removes just that CRLF.
        if (pending_.compare(0, 2, "\r\n") == 0) {
          end = 0;  // a part without header lines
        } else {
          const auto blank = pending_.find("\r\n\r\n");
          if (blank == std::string::npos) {
            if (pending_.size() > 64 * 1024) return fail("part headers too long");
            return;
          }
          // end keeps the CRLF of the last header line, so every line in lines ends in CRLF. end +
          // 2 then also drops the blank line.
          end = blank + 2;
        }
        std::string_view lines = std::string_view(pending_).substr(0, end);
        ReceivedPart& part = parts_.back();
        while (!lines.empty()) {
          const auto eol = lines.find("\r\n");
          const std::string_view line = lines.substr(0, eol);
          lines.remove_prefix(eol + 2);
          const auto colon = line.find(':');
          if (colon == std::string_view::npos) return fail("part header line without a colon");
          const std::string name(line.substr(0, colon));
          const std::string value(trim(line.substr(colon + 1)));
          part.headers.emplace_back(name, value);
          if (lower(name) == "content-disposition" && !parse_disposition(value, part)) {
            return fail("malformed Content-Disposition");
          }
        }
        pending_.erase(0, end + 2);
        state_ = State::body;
        break;
      }
      case State::done:
        return;
    }
  }
}

}  // namespace quorvane::fakes
