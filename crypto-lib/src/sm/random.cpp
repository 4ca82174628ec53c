#include "quorvane/crypto/random.hpp"

#include <algorithm>

#include <openssl/rand.h>

#include "openssl_check.hpp"

namespace quorvane::crypto {

using namespace detail;

// OpenSSL's DRBGs are per thread, seeded and reseeded from the operating system.
Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t step = std::min<std::size_t>(n - done, 1u << 20);
    check(RAND_bytes(out.data() + done, static_cast<int>(step)),
          "random generator failed");
    done += step;
  }
  return out;
}

Bytes random_key() { return random_bytes(32); }

}  // namespace quorvane::crypto
