#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace quorvane::pdf {

// Makes zlib streams (RFC 1950) at one compression level, its state set up once for all the
// streams it is given. Throws std::bad_alloc.
class Deflater {
 public:
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The most a stream of `size` bytes can take.
  std::size_t bound(std::size_t size) const;
  // Writes the stream of `data` at `out`, which has room for bound(data.size()); answers its length.
  std::size_t compress(std::span<const std::uint8_t> data, std::uint8_t* out) const;
  std::string operator()(std::string_view data) const;

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace quorvane::pdf
