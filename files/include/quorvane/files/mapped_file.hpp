#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "quorvane/files/input_file.hpp"

namespace quorvane::files {

// A whole regular file mapped read-only, straight from the page cache: nothing is copied or
// zero-filled. A file that shrinks while mapped would fault its reader with SIGBUS at the pages
// past its new end; here those pages read as zeros instead, and changed() tells the reader that
// what it read is not the file it mapped.
class MappedFile {
 public:
  // Opens as InputFile does and refuses a file of more than `limit` bytes. Throws ReadError.
  MappedFile(const std::string& path, std::size_t limit);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::int64_t mtime_ns() const { return mtime_ns_; }
  // Whether the file's size or modification time is no longer what it was when mapped.
  bool changed() const;

 private:
  InputFile file_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::int64_t mtime_ns_ = 0;
};

}  // namespace quorvane::files
