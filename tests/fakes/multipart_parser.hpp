#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/fakes/fake_receiver.hpp"

namespace quorvane::fakes {

// ASCII lower case, for header names and tokens.
std::string lower(std::string_view text);

// The boundary parameter of a multipart Content-Type; empty when there is none.
std::string boundary_parameter(std::string_view content_type);

// Parses the parameters of a Content-Disposition value into `part`.
bool parse_disposition(std::string_view value, ReceivedPart& part);

// Splits a multipart body fed in pieces of any size into its parts, keeping
// only a delimiter's length of it in memory when bodies are not kept.
class MultipartParser {
 public:
  MultipartParser(std::string boundary, bool keep_bodies);
  void feed(std::string_view data);
  bool complete() const { return state_ == State::done && problem_.empty(); }
  const std::string& problem() const { return problem_; }
  std::vector<ReceivedPart> take_parts() { return std::move(parts_); }

 private:
  enum class State { preamble, after_delimiter, headers, body, done };
  void emit(std::string_view bytes);
  void fail(std::string why);

  std::string delimiter_;  // CRLF "--" boundary
  bool keep_bodies_;
  State state_ = State::preamble;
  std::string pending_;
  std::string problem_;
  std::vector<ReceivedPart> parts_;
};

}  // namespace quorvane::fakes
