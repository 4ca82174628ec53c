/*
 * Checks zlib_compress against zlib itself. The output must be one zlib stream with the expected
 * header bytes and a big-endian Adler-32 trailer, and it must inflate back to the input. When the
 * input is sliced, the output must stay close in size to a single compress2 stream. On small input
 * it must match compress2 at level 9 byte for byte.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "quorvane/crypto/compress.hpp"
#include "quorvane/crypto/random.hpp"

namespace quorvane::crypto {
namespace {

// One byte of headroom beyond expected_size means a longer output cannot fit exactly. uncompress2
// reports in consumed how much of the stream it read, which catches trailing bytes.
Bytes inflate_all(const Bytes& stream, std::size_t expected_size) {
  Bytes out(expected_size + 1);
  uLongf size = static_cast<uLongf>(out.size());
  uLong consumed = static_cast<uLong>(stream.size());
  const int rc = uncompress2(out.data(), &size, stream.data(), &consumed);
  EXPECT_EQ(rc, Z_OK);
  EXPECT_EQ(consumed, stream.size()) << "bytes after the end of the zlib stream";
  out.resize(size);
  return out;
}

std::uint32_t adler32_of(const Bytes& data) {
  // adler32(0, nullptr, 0) yields zlib's initial Adler-32 value.
  return static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

TEST(ZlibCompress, HeaderTrailerAndRoundTrip) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "{\"name\":\"张三\",\"row\":" + std::to_string(i) + "}";
  // Past 512 KiB the input is compressed in slices on several threads: one stream all the same.
  std::string large;
  while (large.size() < (3u << 20) + 12345) large += text;
  // Covers empty input, one byte, repetitive text, incompressible data, and two inputs large
  // enough to be sliced.
  const std::vector<Bytes> inputs{Bytes{}, Bytes{'a'}, Bytes(text.begin(), text.end()), random_bytes(100000),
                                  Bytes(large.begin(), large.end()), random_bytes((1u << 20) + 1)};
  for (const Bytes& data : inputs) {
    const Bytes stream = zlib_compress(data);
    // Two header bytes plus a four-byte trailer make the smallest possible stream.
    ASSERT_GE(stream.size(), 6u);
    // 0x78 0xDA is the zlib header for a 32 KiB window at the maximum compression level.
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0xDA);
    const std::uint32_t adler = adler32_of(data);
    const std::size_t n = stream.size();
    // The trailer is the Adler-32 of the input, most significant byte first.
    EXPECT_EQ(stream[n - 4], adler >> 24);
    EXPECT_EQ(stream[n - 3], (adler >> 16) & 0xff);
    EXPECT_EQ(stream[n - 2], (adler >> 8) & 0xff);
    EXPECT_EQ(stream[n - 1], adler & 0xff);
    EXPECT_EQ(inflate_all(stream, data.size()), data) << "input of " << data.size() << " bytes";
  }
}

TEST(ZlibCompress, SlicesCompressAboutAsWellAsOneStream) {
  std::string text;
  for (int i = 0; i < 120000; ++i) text += "{\"row\":" + std::to_string(i * 7919 % 100003) + ",\"name\":\"张三\"}";
  const Bytes data(text.begin(), text.end());
  ASSERT_GT(data.size(), 2u << 20);
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes whole(size);
  ASSERT_EQ(compress2(whole.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  const Bytes sliced = zlib_compress(data);
  // size now holds compress2's level-9 length, and the sliced stream may be less than 1 % larger.
  EXPECT_LT(sliced.size(), size + size / 100) << "more than 1 % larger than one stream";
  EXPECT_EQ(inflate_all(sliced, data.size()), data);
  const Bytes level6 = zlib_compress(data, 6);
  // Level 6 produces 0x78 0x9C, the default-level header.
  EXPECT_EQ(level6[1], 0x9C);  // the header names the level as compress2 would
  EXPECT_EQ(inflate_all(level6, data.size()), data);
}

TEST(ZlibCompress, CompressesAtMaximumLevel) {
  std::string text;
  // Each row is at most 8 bytes, so the input is at most 40 000 bytes and stays a single stream.
  for (int i = 0; i < 5000; ++i) text += "row " + std::to_string(i * 7919 % 1000) + ";";
  const Bytes data(text.begin(), text.end());
  Bytes level9(compressBound(static_cast<uLong>(data.size())));
  uLongf size = static_cast<uLongf>(level9.size());
  ASSERT_EQ(compress2(level9.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  level9.resize(size);
  EXPECT_EQ(zlib_compress(data), level9);
}

}  // namespace
}  // namespace quorvane::crypto
