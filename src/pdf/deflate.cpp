/*
 * Wraps a libdeflate compressor that makes zlib streams, sizing every output buffer by the
 * library's bound so one call always fits.
 */
#include "deflate.hpp"

#include <libdeflate.h>

#include <new>
#include <stdexcept>

namespace quorvane::pdf {

Deflater::Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

// The constructor guarantees compressor_ is non-null, so it is freed unconditionally.
Deflater::~Deflater() { libdeflate_free_compressor(compressor_); }

std::size_t Deflater::bound(std::size_t size) const { return libdeflate_zlib_compress_bound(compressor_, size); }

std::size_t Deflater::compress(std::span<const std::uint8_t> data, std::uint8_t* out) const {
  // Never short of room with bound()'s size.
  const std::size_t n = libdeflate_zlib_compress(compressor_, data.data(), data.size(), out, bound(data.size()));
  // libdeflate answers 0 only when the output is too small, which bound() rules out.
  if (n == 0) throw std::logic_error("a stream did not fit its bound");
  return n;
}

std::string Deflater::operator()(std::string_view data) const {
  // The string is allocated at the worst-case size, then shrunk to the length written.
  std::string out(bound(data.size()), '\0');
  out.resize(compress({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()},
                      reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

}  // namespace quorvane::pdf
