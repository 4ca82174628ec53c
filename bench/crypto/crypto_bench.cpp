// SM3 and SM4 throughput of the library against OpenSSL's EVP interface
// used directly on the same data, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <map>

#include "quorvane/crypto/random.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"
#include "ratio_reporter.hpp"

namespace {

using quorvane::crypto::Bytes;
namespace qc = quorvane::crypto;

const Bytes& data_of(std::size_t size) {
  static std::map<std::size_t, Bytes> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, qc::random_bytes(size)).first;
  return it->second;
}

const Bytes key_material{'b', 'e', 'n', 'c', 'h'};

void fail(benchmark::State& state, const char* what) {
  state.SkipWithError(what);
}

void sm3_library(benchmark::State& state) {
  const Bytes& data = data_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qc::sm3(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sm3_openssl(benchmark::State& state) {
  const Bytes& data = data_of(static_cast<std::size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int n = 0;
    if (!EVP_DigestInit_ex(ctx, EVP_sm3(), nullptr) || !EVP_DigestUpdate(ctx, data.data(), data.size()) ||
        !EVP_DigestFinal_ex(ctx, digest, &n)) {
      fail(state, "EVP SM3 failed");
    }
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sm4_encrypt_library(benchmark::State& state) {
  const Bytes& data = data_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qc::sm4_encrypt_bytes(data, key_material));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// PKCS#7 padding by OpenSSL itself, into a buffer allocated once.
void sm4_cipher_openssl(benchmark::State& state, bool encrypt) {
  const Bytes& plain = data_of(static_cast<std::size_t>(state.range(0)));
  const Bytes input = encrypt ? plain : qc::sm4_encrypt_bytes(plain, key_material);
  const qc::Sm3Digest digest = qc::sm3(key_material);
  Bytes out(input.size() + 16);
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    if (!EVP_CipherInit_ex(ctx, EVP_sm4_ecb(), nullptr, digest.data(), nullptr, encrypt ? 1 : 0) ||
        !EVP_CipherUpdate(ctx, out.data(), &n, input.data(), static_cast<int>(input.size())) ||
        !EVP_CipherFinal_ex(ctx, out.data() + n, &tail)) {
      fail(state, "EVP SM4 failed");
    }
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sm4_decrypt_library(benchmark::State& state) {
  const Bytes cipher = qc::sm4_encrypt_bytes(data_of(static_cast<std::size_t>(state.range(0))), key_material);
  for (auto _ : state) benchmark::DoNotOptimize(qc::sm4_decrypt_bytes(cipher, key_material));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void register_all() {
  constexpr std::int64_t MiB = 1 << 20;
  const auto add = [](const char* name, auto fn) {
    benchmark::RegisterBenchmark(name, fn)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
  add("SM3/library", sm3_library);
  add("SM3/openssl", sm3_openssl);
  add("SM4-encrypt/library", sm4_encrypt_library);
  add("SM4-encrypt/openssl", [](benchmark::State& s) { sm4_cipher_openssl(s, true); });
  add("SM4-decrypt/library", sm4_decrypt_library);
  add("SM4-decrypt/openssl", [](benchmark::State& s) { sm4_cipher_openssl(s, false); });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  quorvane::bench::RatioReporter reporter("library", "openssl");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
