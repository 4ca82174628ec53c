// The hex cipher commands end to end through the dispatcher (argument
// decoding, the worker pool for task commands, the JSON answer) beside the
// same command bodies called directly.
#include <benchmark/benchmark.h>

#include <future>

#include "quorvane/cipher/commands.hpp"
#include "quorvane/main/dispatcher.hpp"
#include "paired.hpp"

namespace {

using quorvane::Json;
namespace cipher = quorvane::cipher;

// One invocation answered; task commands are waited for.
Json dispatch(const std::string& name, Json args) {
  // The callback fulfils the promise, and result.get() blocks until it runs. So a task command
  // answered later from the worker pool is waited for exactly like one answered inline, and the
  // reference capture of `answered` stays valid.
  std::promise<std::pair<bool, Json>> answered;
  auto result = answered.get_future();
  quorvane::main::dispatch_command(quorvane::shell::Invocation(
      name, std::move(args), [&answered](bool ok, Json value) { answered.set_value({ok, std::move(value)}); }));
  auto [ok, value] = result.get();
  // A rejected command carries a string value. Throwing here stops the benchmark instead of timing
  // an error answer.
  if (!ok) throw std::runtime_error(name + " rejected: " + value.get<std::string>());
  return value;
}

// Makes deterministic text cycling through a..z. For example, size 28 gives "abc…zab", so both
// sides of each pair work on identical input.
std::string text_of(std::int64_t size) {
  std::string s(static_cast<std::size_t>(size), 'a');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

template <class Direct>
void run_pair(const std::string& name, std::int64_t size, Json args, Direct direct) {
  const std::string label = name + "/" + std::to_string(size);
  // The lambda copies name, args and direct because it runs after register_all has returned.
  // PairNames {…, 1e6, "us"} scales seconds to microseconds. Wrapping the direct result in Json
  // makes the direct side build a Json value too.
  benchmark::RegisterBenchmark(label.c_str(), [name, args, direct](benchmark::State& state) {
    quorvane::bench::run_paired(
        state, {"dispatch", "direct", 1e6, "us"}, [&] { benchmark::DoNotOptimize(dispatch(name, args)); },
        [&] { benchmark::DoNotOptimize(Json(direct())); });
  })->Unit(benchmark::kMicrosecond)->Iterations(size >= (1 << 20) ? 101 : 1001);
}

void register_all() {
  // One key pair serves every SM2 case below.
  const auto [public_hex, private_hex] = cipher::sm2_generate_keypair_string();
  // Two sizes: 1024 bytes and 1 << 20 = 1048576 bytes.
  for (std::int64_t size : {std::int64_t{1024}, std::int64_t{1} << 20}) {
    const std::string value = text_of(size);
    const std::string key = "backup key";
    run_pair("sm3_hash_string", size, Json{{"value", value}}, [value] { return cipher::sm3_hash_string(value); });
    run_pair("sm3_hmac_string", size, Json{{"value", value}, {"key", key}},
             [value, key] { return cipher::sm3_hmac_string(value, key); });
    run_pair("sm4_encrypt_string", size, Json{{"value", value}, {"key", key}},
             [value, key] { return cipher::sm4_encrypt_string(value, key); });
    // The decrypt case gets the library's own ciphertext of the same value and key, made before
    // timing, so both sides decrypt valid input.
    const std::string cipher_hex = cipher::sm4_encrypt_string(value, key);
    run_pair("sm4_decrypt_string", size, Json{{"value", cipher_hex}, {"key", key}},
             [cipher_hex, key] { return cipher::sm4_decrypt_string(cipher_hex, key); });
  }
  const std::string message = text_of(256);
  // The signature and the sealed text are prepared untimed, so verify and decrypt run on valid
  // data.
  const std::string signature = cipher::sm2_sign_string(message, private_hex);
  const std::string sealed = cipher::sm2_encrypt_string(text_of(32), public_hex);
  run_pair("get_data_signature", 256, Json{{"value", message}, {"keyString", private_hex}},
           [message, p = private_hex] { return cipher::get_data_signature(message, p); });
  run_pair("sm2_verify_string", 256,
           Json{{"value", message}, {"signature", signature}, {"keyString", public_hex}},
           [message, signature, p = public_hex] { return cipher::sm2_verify_string(message, signature, p); });
  run_pair("sm2_encrypt_string", 32, Json{{"value", text_of(32)}, {"keyString", public_hex}},
           [p = public_hex] { return cipher::sm2_encrypt_string(text_of(32), p); });
  run_pair("sm2_decrypt_string", 32, Json{{"value", sealed}, {"keyString", private_hex}},
           [sealed, p = private_hex] { return cipher::sm2_decrypt_string(sealed, p); });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Registration sits between Initialize and RunSpecifiedBenchmarks, so these cases exist when the
  // command-line filters are applied.
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
