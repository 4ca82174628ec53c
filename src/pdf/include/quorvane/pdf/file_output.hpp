#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvane::files {
class DurableFile;
}

namespace quorvane::pdf {

// A file could not be written; what() is the text for the user ("Error: ...").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file being written through an 8 KiB buffered stream. A regular file (or none yet) is written
// durably (files::DurableFile: a link at the name is followed), so a failure leaves any earlier
// file as it was; a device or pipe is written in place and never removed. Dropped uncommitted,
// nothing of it stays. Throws FileError.
class OutputFile {
 public:
  explicit OutputFile(const std::string& filename);
  // The same, or nothing when `filename` is a device or pipe: a writer that may yet give up
  // writes into one of those only once it knows it will finish.
  static std::unique_ptr<OutputFile> replacing_only(const std::string& filename);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return stream_; }
  // Flushes what was written, puts it in place, and answers the canonical path.
  std::string commit();

 private:
  OutputFile(const std::string& filename, bool in_place);
  std::string filename_;
  std::unique_ptr<files::DurableFile> durable_;  // null when written in place
  std::FILE* stream_ = nullptr;
};

// Writes `filename` through `write` as an OutputFile and answers its canonical path. Throws
// FileError; exceptions of `write` become FileError too.
std::string write_file_replacing(const std::string& filename, const std::function<void(std::FILE*)>& write);

}  // namespace quorvane::pdf
