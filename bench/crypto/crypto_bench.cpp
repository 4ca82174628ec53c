// SM3 and SM4 throughput of the library against OpenSSL's EVP interface
// used directly on the same data, timed alternately in the same run. Each SM4
// call on either side writes into a fresh result buffer, as a caller gets one:
// its page faults belong to the figure.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "paired.hpp"
#include "quorvane/crypto/random.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"

namespace {

using quorvane::crypto::Bytes;
namespace qc = quorvane::crypto;
using quorvane::bench::PairNames;
using quorvane::bench::run_paired;

// The library side gets these bytes as its key. The OpenSSL side gets their SM3 digest, whose
// first 16 bytes EVP's SM4 reads as the key.
const Bytes key_material{'b', 'e', 'n', 'c', 'h'};
// Sides are labelled "library" and "openssl", with seconds scaled by 1e3 to milliseconds.
const PairNames names{"library", "openssl", 1e3, "ms"};

void sm3_openssl(const Bytes& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The && chain stops at the first failing step. The context is freed before any throw, on every
  // path.
  const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sm3(), nullptr) &&
                  EVP_DigestUpdate(ctx, data.data(), data.size()) && EVP_DigestFinal_ex(ctx, digest, &n);
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("EVP SM3 failed");
  benchmark::DoNotOptimize(digest);
}

// OpenSSL doing its own PKCS#7 padding, into a fresh buffer that is not zero-filled first.
void sm4_openssl(bool encrypt, const std::uint8_t* key, const Bytes& in) {
  // SM4 padding adds 1 to 16 bytes on encryption, so the buffer is sized in.size() + 16 (1 MiB in
  // gives at most 1 MiB + 16 out). It is left uninitialised.
  const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(in.size() + 16);
  int n = 0, tail = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_sm4_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) &&
                  EVP_CipherUpdate(ctx, out.get(), &n, in.data(), static_cast<int>(in.size())) &&
                  EVP_CipherFinal_ex(ctx, out.get() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("EVP SM4 failed");
  // These two calls keep the compiler from discarding the writes into `out`, which is otherwise
  // never read.
  benchmark::DoNotOptimize(out.get());
  benchmark::ClobberMemory();
}

void sm3_pair(benchmark::State& state) {
  const Bytes data = qc::random_bytes(static_cast<std::size_t>(state.range(0)));
  // Passing the data size makes run_paired add MiB/s counters for both sides.
  run_paired(
      state, names, [&] { benchmark::DoNotOptimize(qc::sm3(data)); }, [&] { sm3_openssl(data); },
      static_cast<double>(data.size()));
}

void sm4_encrypt_pair(benchmark::State& state) {
  const Bytes data = qc::random_bytes(static_cast<std::size_t>(state.range(0)));
  const qc::Sm3Digest key = qc::sm3(key_material);
  run_paired(
      state, names, [&] { benchmark::DoNotOptimize(qc::sm4_encrypt_bytes(data, key_material)); },
      [&] { sm4_openssl(true, key.data(), data); }, static_cast<double>(data.size()));
}

void sm4_decrypt_pair(benchmark::State& state) {
  // OpenSSL decrypts the library's ciphertext. If the two derived keys disagreed, the padding
  // check in EVP_CipherFinal_ex would normally fail and sm4_openssl would throw.
  const Bytes cipher = qc::sm4_encrypt_bytes(qc::random_bytes(static_cast<std::size_t>(state.range(0))), key_material);
  const qc::Sm3Digest key = qc::sm3(key_material);
  run_paired(
      state, names, [&] { benchmark::DoNotOptimize(qc::sm4_decrypt_bytes(cipher, key_material)); },
      [&] { sm4_openssl(false, key.data(), cipher); }, static_cast<double>(cipher.size()));
}

constexpr std::int64_t MiB = 1 << 20;

// Sets only the reported time unit. Each case's size and iteration count are given in the
// BENCHMARK lines.
void sizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

// 64 MiB inputs get far fewer iterations than 1 MiB ones; every count is odd so the median is a
// single value.
BENCHMARK(sm3_pair)->Apply(sizes)->Arg(MiB)->Iterations(201);
BENCHMARK(sm3_pair)->Apply(sizes)->Arg(64 * MiB)->Iterations(15);
BENCHMARK(sm4_encrypt_pair)->Apply(sizes)->Arg(MiB)->Iterations(101);
BENCHMARK(sm4_encrypt_pair)->Apply(sizes)->Arg(64 * MiB)->Iterations(9);
BENCHMARK(sm4_decrypt_pair)->Apply(sizes)->Arg(MiB)->Iterations(101);
BENCHMARK(sm4_decrypt_pair)->Apply(sizes)->Arg(64 * MiB)->Iterations(9);

BENCHMARK_MAIN();
