#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace quorvane::pdf {

// Receives bytes a piece at a time.
using ByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// The bytes of the font's stream: in memory (just compressed), or a range of the open cache file.
// From the file they are copied into the form by the kernel: never mapped or read into this
// process, whose first touch of fresh pages costs more than the copy itself.
class StreamBytes {
 public:
  StreamBytes() = default;
  // `size` bytes at `data` in memory, kept alive by `owner`.
  StreamBytes(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> owner)
      : memory_(data), owner_(std::move(owner)), size_(size) {}
  // `size` bytes from `offset` of the open file `fd`, which this takes over and closes.
  static StreamBytes in_file(int fd, std::uint64_t offset, std::size_t size);

  std::size_t size() const { return size_; }
  // Hands the bytes to `sink` in order, a piece at a time. Throws FileError when the file ends
  // early or cannot be read.
  void read(const ByteSink& sink) const;
  // Writes every byte to `out` (flushing it first). Throws FileError.
  void write_to(std::FILE* out) const;

 private:
  struct File;
  void read_from(std::uint64_t done, const ByteSink& sink) const;
  const std::uint8_t* memory_ = nullptr;
  std::shared_ptr<const void> owner_;
  std::shared_ptr<const File> file_;
  std::size_t size_ = 0;
};

}  // namespace quorvane::pdf
