#pragma once
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

// One zlib stream (RFC 1950) of the whole input at `level` (9: header 0x78 0xDA). An input of
// more than one slice (512 KiB) is compressed slice by slice on several threads, each slice
// primed with the 32 KiB before it and ended on a byte boundary, so the pieces form a single
// stream that inflates to the input and compresses about as well as one made in one piece.
// A smaller input gives exactly what zlib's compress2 gives.
Bytes zlib_compress(ByteView data, int level = 9);

}  // namespace quorvane::crypto
