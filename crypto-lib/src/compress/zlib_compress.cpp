#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "quorvane/crypto/compress.hpp"

namespace quorvane::crypto {
namespace {

constexpr std::size_t slice_size = 512 * 1024;
constexpr std::size_t window = 32 * 1024;

struct Slice {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  bool ok = false;
};

// Raw deflate of data[begin, end), primed with the window before it. Every slice but the last
// ends with a sync flush (byte-aligned, no final-block bit), so the slices concatenate.
void deflate_slice(ByteView data, std::size_t begin, std::size_t end, int level, Slice& out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const std::size_t dict = std::min(begin, window);
  if (dict != 0 && deflateSetDictionary(&z, data.data() + begin - dict, static_cast<uInt>(dict)) != Z_OK) {
    deflateEnd(&z);
    return;
  }
  const std::size_t capacity = deflateBound(&z, static_cast<uLong>(end - begin)) + 16;
  out.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  z.next_in = const_cast<Bytef*>(data.data() + begin);
  z.avail_in = static_cast<uInt>(end - begin);
  z.next_out = out.data.get();
  z.avail_out = static_cast<uInt>(capacity);
  const bool last = end == data.size();
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  // A flush that filled the buffer may not have ended: room left over shows it did.
  out.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0);
  out.size = capacity - z.avail_out;
  deflateEnd(&z);
}

Bytes compress_in_slices(ByteView data, int level) {
  const std::size_t count = (data.size() + slice_size - 1) / slice_size;
  std::vector<Slice> slices(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < count;)
      deflate_slice(data, i * slice_size, std::min(data.size(), (i + 1) * slice_size), level, slices[i]);
  };
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t threads = std::min<std::size_t>(count, cores == 0 ? 1 : cores);
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  std::size_t total = 2 + 4;
  for (const Slice& s : slices) {
    if (!s.ok) throw CryptoError("zlib compression failed");
    total += s.size;
  }
  Bytes out(total);
  std::uint8_t* w = out.data();
  // The header compress2 writes for this level: deflate, 32 KiB window, the level's hint.
  const unsigned hint = level == Z_DEFAULT_COMPRESSION ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned header = (0x78u << 8) | (hint << 6);
  *w++ = 0x78;
  *w++ = static_cast<std::uint8_t>((hint << 6) + (31 - header % 31) % 31);
  for (const Slice& s : slices) {
    std::memcpy(w, s.data.get(), s.size);
    w += s.size;
  }
  const uLong sum = adler32_z(adler32(0L, Z_NULL, 0), data.data(), data.size());
  for (int shift = 24; shift >= 0; shift -= 8) *w++ = static_cast<std::uint8_t>(sum >> shift);
  return out;
}

}  // namespace

Bytes zlib_compress(ByteView data, int level) {
  if (static_cast<std::size_t>(static_cast<uLong>(data.size())) != data.size()) {
    throw CryptoError("zlib: input too large");
  }
  if (data.size() > slice_size) return compress_in_slices(data, level);
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);  // not zero-filled: only what zlib writes is touched
  const int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
  if (rc != Z_OK) {
    throw CryptoError(std::string("zlib compression failed: ") + zError(rc));
  }
  out.resize(size);
  return out;
}

}  // namespace quorvane::crypto
