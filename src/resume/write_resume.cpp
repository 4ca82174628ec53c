#include "quorvane/resume/write_resume.hpp"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <future>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "quorvane/build_settings.hpp"
#include "quorvane/crypto/compress.hpp"
#include "quorvane/crypto/random.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"
#include "quorvane/files/input_file.hpp"
#include "replace_file.hpp"
#include "sealed_resume.hpp"

namespace quorvane::resume {
namespace {

constexpr std::size_t wrapped_key_size = 32 + 65;

// The content key must not outlive the call in memory we give back.
struct WipedBytes {
  crypto::Bytes bytes;
  explicit WipedBytes(crypto::Bytes b) : bytes(std::move(b)) {}
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  // An empty vector may have no storage at all, and explicit_bzero takes no null pointer.
  ~WipedBytes() {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
  }
};

crypto::Sm2PublicKey read_receiver_key(const std::string& pemfile) {
  // File and PEM errors carry their own text; a body that is no curve point is
  // also reported on the standard error stream.
  const std::string body_hex = crypto::pem_file_body_hex(pemfile);
  try {
    return crypto::sm2_public_key_from_hex(body_hex);
  } catch (const crypto::CryptoError& error) {
    std::cerr << "Failed to read public key: " << error.what() << '\n';
    throw;
  }
}

}  // namespace

bool write_resume(const std::string& filename, const std::string& content,
                  const std::string& pemfile) {
  // The receiver's key and the wrapped content key do not depend on the content: they are made
  // on a second thread while the content is compressed.
  WipedBytes content_key{crypto::Bytes{}};
  auto wrapping = std::async(std::launch::async, [&] {
    const crypto::Sm2PublicKey receiver_key = read_receiver_key(pemfile);
    content_key.bytes = crypto::random_key();
    return crypto::sm2_encrypt_bytes(content_key.bytes, receiver_key);
  });
  const crypto::Bytes zlib_stream = crypto::zlib_compress(crypto::as_bytes(content));
  const crypto::Bytes wrapped_key = wrapping.get();
  if (wrapped_key.size() != wrapped_key_size) {
    throw crypto::CryptoError("SM2 encryption of the content key gave " +
                              std::to_string(wrapped_key.size()) + " bytes, not 97");
  }
  auto sealed = lay_out_sealed_resume(wrapped_key, crypto::sm4_cipher_size(zlib_stream.size()));
  if (!sealed) return false;  // d beyond the bin 32 length field
  // The system would write to the path cut at the NUL: no such file can be made.
  if (files::holds_nul(filename)) return false;
  // d is encrypted straight into its place in the file's bytes.
  crypto::sm4_encrypt_into(zlib_stream, content_key.bytes, sealed->data());
  const crypto::Sm3Digest tag = crypto::hmac_sm3(crypto::as_bytes(build_settings::seal_key), sealed->data());
  std::copy(tag.begin(), tag.end(), sealed->tag().begin());
  return replace_file(filename, sealed->bytes);
}

}  // namespace quorvane::resume
