#pragma once
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

// From the operating system's strong generator; throws CryptoError on failure.
Bytes random_bytes(std::size_t n);
Bytes random_key();  // 32 bytes

}  // namespace quorvane::crypto
