#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "quorvane/pdf/file_output.hpp"

namespace quorvane::pdf {

// Receives bytes a piece at a time.
using ByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// The stored bytes do not give the CRC-32 stored with them.
class StreamDamaged : public FileError {
 public:
  StreamDamaged() : FileError("Error: the font's stored stream is damaged") {}
};

// The bytes of the font's stream: in memory (just compressed), or a range of the open cache file.
// From the file they are copied into the form by the kernel: never mapped or read into this
// process, whose first touch of fresh pages costs more than the copy itself; used again, they are
// kept in memory. A stored range is checked against its CRC-32 the first time it is used, on
// another core while it is copied, and again when it is taken into memory.
class StreamBytes {
 public:
  StreamBytes() = default;
  // `size` bytes at `data` in memory, kept alive by `owner`.
  StreamBytes(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> owner)
      : memory_(data), owner_(std::move(owner)), size_(size) {}
  // `size` bytes from `offset` of the open file `fd`, which this takes over and closes, and
  // whose CRC-32 is `crc`.
  static StreamBytes in_file(int fd, std::uint64_t offset, std::size_t size, std::uint32_t crc);

  std::size_t size() const { return size_; }
  // Reads a stored range whole unless that was done: throws StreamDamaged when it does not give
  // its CRC-32, FileError when it cannot be read.
  void check() const;
  // Hands the bytes to `sink` in order, a piece at a time, after check(). Throws FileError.
  void read(const ByteSink& sink) const;
  // Writes every byte to `out` (flushing it first), checking a stored range as it goes: when
  // StreamDamaged comes, what was written is not the stream. Throws FileError.
  void write_to(std::FILE* out) const;

 private:
  struct File;
  void read_from(std::uint64_t done, const ByteSink& sink) const;
  // Exactly `size` stored bytes from `from` on. Throws FileError.
  void read_range(std::uint64_t from, std::uint8_t* into, std::size_t size) const;
  const std::uint8_t* kept_bytes() const;
  const std::uint8_t* memory_ = nullptr;
  std::shared_ptr<const void> owner_;
  std::shared_ptr<File> file_;
  std::size_t size_ = 0;
};

}  // namespace quorvane::pdf
