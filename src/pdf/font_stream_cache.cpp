#include "quorvane/pdf/font_stream_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "quorvane/files/input_file.hpp"
#include "quorvane/pdf/file_output.hpp"

namespace quorvane::pdf {
namespace {

// Version 1 of the layout below; another layout gets another magic.
constexpr char kMagic[8] = {'Q', 'V', 'F', 'O', 'N', 'T', 'Z', '1'};
constexpr std::size_t kHeaderSize = 8 + 8 + 8 + 4 + 4 + 8;
// Above the stream of the largest font taken (deflate never grows data by more than a few per mille).
constexpr std::size_t kCacheFileLimit = 260u << 20;
void put(std::uint8_t*& p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get(const std::uint8_t*& p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(*p++) << (8 * i);
  return v;
}

std::uint32_t crc32_of(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(::crc32_z(crc, bytes.data(), bytes.size()));
}

// mkdir -p for the cache folder, private to the user.
bool make_dirs(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const auto slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash != 0 && !make_dirs(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string font_stream_cache_file(const std::string& cache_dir, const std::string& font_path) {
  char name[40];
  std::snprintf(name, sizeof name, "font-stream-%08x.cache",
                crc32_of(0, {reinterpret_cast<const std::uint8_t*>(font_path.data()), font_path.size()}));
  return cache_dir + "/" + name;
}

std::optional<StreamBytes> read_font_stream(const std::string& cache_file, const FontIdentity& font) {
  try {
    files::InputFile file(cache_file);
    if (file.size() < kHeaderSize || file.size() > kCacheFileLimit) return std::nullopt;
    std::uint8_t header[kHeaderSize];
    if (::pread(file.fd(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return std::nullopt;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
    const std::uint8_t* p = header + sizeof kMagic;
    FontIdentity stored;
    stored.size = get(p, 8);
    stored.mtime_ns = static_cast<std::int64_t>(get(p, 8));
    stored.digest = static_cast<std::uint32_t>(get(p, 4));
    const auto crc = static_cast<std::uint32_t>(get(p, 4));
    const std::uint64_t length = get(p, 8);
    if (!(stored == font) || length != file.size() - kHeaderSize || length < 6) return std::nullopt;

    StreamBytes stream = StreamBytes::in_file(file.release(), kHeaderSize, static_cast<std::size_t>(length));
    // Checked whole before it is used: a zlib stream (deflate, 32 KiB window, a header check that
    // holds) whose bytes give the stored CRC-32.
    std::uint32_t sum = 0;
    bool first = true, zlib_header = false;
    stream.read([&](const std::uint8_t* piece, std::size_t size) {
      if (first) zlib_header = size >= 2 && piece[0] == 0x78 && (piece[0] * 256 + piece[1]) % 31 == 0;
      first = false;
      sum = crc32_of(sum, {piece, size});
    });
    if (!zlib_header || sum != crc) return std::nullopt;
    return stream;
  } catch (const files::ReadError&) {
    return std::nullopt;  // absent or unreadable: compress instead
  } catch (const FileError&) {
    return std::nullopt;  // shorter than its header says
  }
}

bool store_font_stream(const std::string& cache_file, const FontIdentity& font, std::span<const std::uint8_t> stream) {
  const auto slash = cache_file.find_last_of('/');
  if (slash == std::string::npos || !make_dirs(cache_file.substr(0, slash))) return false;
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kMagic, sizeof kMagic);
  std::uint8_t* p = header + sizeof kMagic;
  put(p, font.size, 8);
  put(p, static_cast<std::uint64_t>(font.mtime_ns), 8);
  put(p, font.digest, 4);
  put(p, crc32_of(0, stream), 4);
  put(p, stream.size(), 8);
  try {
    write_file_replacing(cache_file, [&](std::FILE* out) {
      if (std::fwrite(header, 1, sizeof header, out) != sizeof header ||
          std::fwrite(stream.data(), 1, stream.size(), out) != stream.size())
        throw FileError("Error: cannot write the font cache");
    });
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace quorvane::pdf
