#pragma once
// The one funnel for OpenSSL calls: a failed call turns the thread's error
// queue into a CryptoError and leaves the queue empty.
#include <memory>
#include <string>
#include <string_view>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto::detail {

// Drains the error queue into one line ("reason; reason"); empty if none.
std::string take_openssl_errors();

[[noreturn]] void throw_openssl_error(std::string_view what);

// OpenSSL's convention: 1 (or a positive count) is success, 0 or less is failure.
inline int check(int rc, std::string_view what) {
  if (rc <= 0) throw_openssl_error(what);
  return rc;
}

template <class T>
T* check(T* pointer, std::string_view what) {
  if (pointer == nullptr) throw_openssl_error(what);
  return pointer;
}

// For calls whose failure means the caller's input is bad (a point off the
// curve, say): the error queue is dropped and the message stands alone.
[[noreturn]] void throw_input_error(std::string_view message);

inline int check_input(int rc, std::string_view message) {
  if (rc <= 0) throw_input_error(message);
  return rc;
}

// Lengths handed to OpenSSL's int-sized interfaces.
int checked_int(std::size_t n, std::string_view what);

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const noexcept { Free(p); }
};

using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using Mac = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC_free>>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;

}  // namespace quorvane::crypto::detail
