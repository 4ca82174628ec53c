// The upload reply decoder: the first line is the Content-Type, the rest the
// body; charset, JSON and nesting depth, then the text the page gets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "quorvane/text/utf8.hpp"
#include "reply_text.hpp"
#include "upload_transfer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const auto input = fuzz::text_of(data, size);
  const auto line_end = input.find('\n');
  const auto content_type = input.substr(0, line_end);
  const auto body = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  resume::charset_parameter(content_type);
  fuzz::check(text::is_valid_utf8(resume::decode_reply_text(body, content_type)), "decoded text that is not UTF-8");
  const Json reply = resume::decode_upload_reply(body, content_type);
  const std::string answer = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
  fuzz::check(!answer.empty(), "an empty answer");
  return 0;
}
