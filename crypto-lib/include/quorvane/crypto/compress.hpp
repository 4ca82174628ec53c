#pragma once
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

// One-shot zlib stream (RFC 1950) at level 9.
Bytes zlib_compress(ByteView data);

}  // namespace quorvane::crypto
