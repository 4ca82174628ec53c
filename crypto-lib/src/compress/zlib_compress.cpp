#include <zlib.h>

#include "quorvane/crypto/compress.hpp"

namespace quorvane::crypto {

Bytes zlib_compress(ByteView data) {
  // Level 9 with the default 32 KiB window gives the header 0x78 0xDA.
  if (static_cast<std::size_t>(static_cast<uLong>(data.size())) != data.size()) {
    throw CryptoError("zlib: input too large");
  }
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  const int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
  if (rc != Z_OK) {
    throw CryptoError(std::string("zlib compression failed: ") + zError(rc));
  }
  out.resize(size);
  return out;
}

}  // namespace quorvane::crypto
