#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quorvane::pdf {

// A whole file mapped read-only, straight from the page cache: nothing is copied or zero-filled.
// Truncating the file in place while it is mapped would fault its reader; the files mapped here
// are only ever replaced by putting a new file in their place.
class MappedFile {
 public:
  // Opens as files::InputFile does (regular files only, never waiting on a FIFO or device) and
  // refuses a file of more than `limit` bytes. Throws files::ReadError.
  static std::shared_ptr<const MappedFile> open(const std::string& path, std::size_t limit);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::int64_t mtime_ns() const { return mtime_ns_; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size, std::int64_t mtime_ns)
      : data_(data), size_(size), mtime_ns_(mtime_ns) {}
  const std::uint8_t* data_;
  std::size_t size_;
  std::int64_t mtime_ns_;
};

}  // namespace quorvane::pdf
