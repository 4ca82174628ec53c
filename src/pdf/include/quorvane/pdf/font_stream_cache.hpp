#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quorvane::pdf {

// The bytes of the font's stream: in memory (just compressed), or a range of the open cache file.
// From the file they are copied into the form by the kernel: never mapped or read into this
// process, whose first touch of fresh pages costs more than the copy itself.
class StreamBytes {
 public:
  StreamBytes() = default;
  // Bytes in memory, kept alive by `owner`.
  StreamBytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner)
      : memory_(bytes), owner_(std::move(owner)), size_(bytes.size()) {}
  // `size` bytes from `offset` of the open file `fd`, which this takes over and closes.
  static StreamBytes in_file(int fd, std::uint64_t offset, std::size_t size);

  std::size_t size() const { return size_; }
  // Hands the bytes to `sink` in order, a piece at a time. Throws FileError when the file ends
  // early or cannot be read.
  void read(const std::function<void(std::span<const std::uint8_t>)>& sink) const;
  // Writes every byte to `out` (flushing it first). Throws FileError.
  void write_to(std::FILE* out) const;

 private:
  struct File;
  void read_from(std::uint64_t done, const std::function<void(std::span<const std::uint8_t>)>& sink) const;
  std::span<const std::uint8_t> memory_;
  std::shared_ptr<const void> owner_;
  std::shared_ptr<const File> file_;
  std::size_t size_ = 0;
};

// What a cached stream was made from. The digest is a CRC-32 of the font's table directory (every
// table's checksum) and its head table (the checksum of the whole file), so a font replaced by
// another of the same size and time stamp does not pass for the old one, and checking it reads
// a few pages of the font rather than all of it.
struct FontIdentity {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint32_t digest = 0;
  bool operator==(const FontIdentity&) const = default;
};

// The deflated FontFile2 stream depends only on the font file, so it is kept between runs in
// the user's cache folder: one file per font path, a fixed header (magic, the font's identity,
// the stream's length and CRC-32) followed by the zlib stream.
std::string font_stream_cache_file(const std::string& cache_dir, const std::string& font_path);

// The stored stream of that font, checked whole; nothing when the file is absent, made from
// another font (size, time or digest differ), short, or damaged (its CRC-32 or zlib header do
// not match).
std::optional<StreamBytes> read_font_stream(const std::string& cache_file, const FontIdentity& font);

// Writes the stream for the font (a temporary file renamed over the old one, so a reader sees
// either file whole). False when it cannot be written; the cache is then simply not used.
bool store_font_stream(const std::string& cache_file, const FontIdentity& font, std::span<const std::uint8_t> stream);

}  // namespace quorvane::pdf
