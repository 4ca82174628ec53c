/*
 * Encrypts and decrypts with SM4 in ECB mode, with the padding added and removed here rather than
 * by OpenSSL. The 16-byte key is the first 16 bytes of the SM3 digest of the key material, so key
 * material of any length works. sm4_ecb_blocks does the raw block work on whole blocks only.
 * Encryption passes the input's whole blocks straight through and stages only a padded last block;
 * decryption strips padding by looking at the last byte. The hex pair treats the key text as raw
 * bytes.
 */
#include "quorvane/crypto/sm4.hpp"

#include <algorithm>
#include <array>

#include "openssl_check.hpp"
#include "sm4_block.hpp"
#include "quorvane/crypto/sm3.hpp"

namespace quorvane::crypto {

using namespace detail;

namespace {

// SM4 block size in bytes.
constexpr std::size_t block = 16;
// EVP_CipherUpdate takes int lengths: feed large inputs in whole-block chunks.
constexpr std::size_t chunk = std::size_t{1} << 30;

// Example: any key material, even empty, gives an SM3 digest whose first 16 bytes become the key.
std::array<std::uint8_t, block> sm4_key(ByteView key_material) {
  const Sm3Digest digest = sm3(key_material);
  std::array<std::uint8_t, block> key{};
  std::copy_n(digest.begin(), block, key.begin());
  return key;
}

}  // namespace

// n must be a multiple of 16. When n = 0, no update runs and only the final call is made.
void detail::sm4_ecb_blocks(bool encrypt, const std::array<std::uint8_t, 16>& key,
                            const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n % block != 0) throw CryptoError("SM4: input is not a whole number of blocks");
  CipherCtx ctx(check(EVP_CIPHER_CTX_new(), "SM4: cannot allocate a cipher context"));
  check(EVP_CipherInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0),
        "SM4: cipher set-up failed");
  // With padding off, OpenSSL neither adds nor expects a padding block; the callers pad.
  check(EVP_CIPHER_CTX_set_padding(ctx.get(), 0), "SM4: cannot turn off padding");
  for (std::size_t done = 0; done < n;) {
    const std::size_t step = std::min(chunk, n - done);
    int written = 0;
    check(EVP_CipherUpdate(ctx.get(), out + done, &written, in + done, static_cast<int>(step)),
          "SM4: block operation failed");
    done += static_cast<std::size_t>(written);
    // Zero progress would make the loop spin forever, so it is treated as an error.
    if (written <= 0) throw CryptoError("SM4: block operation made no progress");
  }
  int tail = 0;
  std::uint8_t rest[block];
  // With padding off and whole blocks in, the final call has nothing left to write; rest only
  // receives it.
  check(EVP_CipherFinal_ex(ctx.get(), rest, &tail), "SM4: cipher final failed");
}

// out must be exactly sm4_cipher_size(data.size()) bytes; the two calls below write whole + 16 of
// them.
void sm4_encrypt_into(ByteView data, ByteView key_material, std::span<std::uint8_t> out) {
  if (out.size() != sm4_cipher_size(data.size())) throw CryptoError("SM4: the cipher text buffer has the wrong size");
  const std::size_t whole = data.size() - data.size() % block;
  // Example: 20 bytes give whole = 16 and pad = 12, so last holds 4 data bytes followed by twelve
  // 0x0c bytes. 16 bytes give whole = 16 and a last block of sixteen 0x10 bytes, so pad always
  // lies in 1..16.
  const auto pad = static_cast<std::uint8_t>(block - data.size() % block);
  // Whole blocks straight from the input; only the padded last block is staged.
  std::array<std::uint8_t, block> last{};
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(whole), data.end(), last.begin());
  std::fill(last.begin() + static_cast<std::ptrdiff_t>(data.size() - whole), last.end(), pad);
  const auto key = sm4_key(key_material);
  sm4_ecb_blocks(true, key, data.data(), whole, out.data());
  sm4_ecb_blocks(true, key, last.data(), block, out.data() + whole);
}

Bytes sm4_encrypt_bytes(ByteView data, ByteView key_material) {
  Bytes out(sm4_cipher_size(data.size()));
  sm4_encrypt_into(data, key_material, out);
  return out;
}

// Returns whole bytes minus any padding that is stripped.
Bytes sm4_decrypt_bytes(ByteView cipher, ByteView key_material) {
  // Bytes after the last whole block are ignored.
  const std::size_t whole = cipher.size() - cipher.size() % block;
  // Example: 37 bytes give whole = 32, and the last 5 bytes are dropped. Fewer than 16 bytes is an
  // error.
  if (whole == 0) {
    throw CryptoError("SM4 cipher text is shorter than one block (" +
                      std::to_string(cipher.size()) + " bytes, at least 16 needed)");
  }
  Bytes out(whole);
  sm4_ecb_blocks(false, sm4_key(key_material), cipher.data(), whole, out.data());
  // Tolerant unpadding: only the last byte's value is looked at.
  const std::uint8_t h = out.back();
  // A last byte of 0 or above 16 leaves the output unstripped.
  if (h >= 1 && h <= block) out.resize(out.size() - h);
  return out;
}

std::string sm4_encrypt_hex(std::string_view text, std::string_view key_text) {
  return to_hex(sm4_encrypt_bytes(as_bytes(text), as_bytes(key_text)));
}

std::string sm4_decrypt_hex(std::string_view hex, std::string_view key_text) {
  // from_hex errors, such as odd length or non-hex characters, propagate unchanged.
  Bytes plain = sm4_decrypt_bytes(from_hex(hex), as_bytes(key_text));
  try {
    return utf8_text(std::move(plain));
  } catch (const CryptoError& e) {
    throw CryptoError(std::string("SM4 decryption gave no text (wrong key or damaged data): ") +
                      e.what());
  }
}

}  // namespace quorvane::crypto
