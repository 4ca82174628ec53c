#pragma once
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace quorvane::pdf {

// A file could not be written; what() is the text for the user ("Error: ...").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `filename` through `write` (an 8 KiB buffered stream) and answers its canonical path.
// A regular file is written durably (files::write_file_durably: a link at `filename` is followed),
// so a failure leaves any earlier file as it was; a device or pipe is written in place and never
// removed. Throws FileError; exceptions of `write` become FileError too.
std::string write_file_replacing(const std::string& filename, const std::function<void(std::FILE*)>& write);

}  // namespace quorvane::pdf
