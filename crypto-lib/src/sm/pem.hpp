#pragma once
// The first PEM block of a file (RFC 7468 framing), its body Base64-decoded.
#include <filesystem>
#include <string>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto::detail {

struct PemBlock {
  std::string label;
  Bytes body;
};

PemBlock parse_first_pem_block(ByteView text);
PemBlock read_first_pem_block(const std::filesystem::path& file);

// Standard alphabet, "=" padding required; no white space.
Bytes base64_decode(std::string_view text);

}  // namespace quorvane::crypto::detail
