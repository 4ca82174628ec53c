#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::crypto {

// Sizing a byte buffer leaves its bytes as they are: every result of the
// library is written whole at once, and zero-filling a large one first costs a
// pass over fresh memory (and its page faults) for nothing. Ask for zeros
// explicitly: Bytes(n, 0).
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
using ByteView = std::span<const std::uint8_t>;

// Every failure of the library: bad hex, bad key, bad cipher text, I/O, OpenSSL.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lower-case hex out; either case in. Odd length or a non-hex character throws.
std::string to_hex(ByteView bytes);
Bytes from_hex(std::string_view hex);

// Throws CryptoError unless the bytes are valid UTF-8.
std::string utf8_text(Bytes bytes);

}  // namespace quorvane::crypto
