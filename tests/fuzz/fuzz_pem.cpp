// The PEM reader on arbitrary key-file bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "pem.hpp"
#include "quorvane/crypto/bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::crypto;
  try {
    // A parse that succeeds must give a labelled block whose body is no longer than the file.
    // CryptoError is the accepted way to refuse the input.
    const detail::PemBlock block = detail::parse_first_pem_block(ByteView(data, size));
    quorvane::fuzz::check(!block.label.empty(), "a block with an empty label");
    quorvane::fuzz::check(block.body.size() <= size, "a body longer than the file");
  } catch (const CryptoError&) {
  }
  try {
    // Runs the base64 decoder alone on the raw bytes as text.
    detail::base64_decode(quorvane::fuzz::text_of(data, size));
  } catch (const CryptoError&) {
  }
  return 0;
}
