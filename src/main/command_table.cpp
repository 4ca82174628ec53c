/*
 * Declares every command the page can call in one table, with each handler's argument keys read
 * off its parameter types. command deduces the handler's call operator. make then turns the Text
 * and Map parameters into the key list and a body that decodes the arguments, runs the handler and
 * answers the invocation. Handlers whose first parameter is a Later handle answer from their own
 * callbacks instead of by returning. The table is built on first use and lives until the process
 * ends.
 */
#include "quorvane/main/command_table.hpp"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "quorvane/cipher/commands.hpp"
#include "quorvane/hardware/identity.hpp"
#include "quorvane/main/app_context.hpp"
#include "quorvane/main/app_dir.hpp"
#include "quorvane/main/font_path.hpp"
#include "quorvane/pdf/generate_resume_pdf.hpp"
#include "quorvane/resume/upload.hpp"
#include "quorvane/resume/write_resume.hpp"
#include "quorvane/shell/paths.hpp"

namespace quorvane::main {

namespace {

// A member name as a template argument: Text<"value">.
template <std::size_t N>
struct Key {
  char name[N];
  // The array keeps the literal's terminating zero; spec drops it again.
  consteval Key(const char (&key)[N]) { std::copy_n(key, N, name); }
};

// A handler parameter that carries its key in its type: the key list is read
// off the parameters, so a key cannot be paired with another's value.
template <Key K, class T, ArgType Type>
struct Arg {
  // sizeof K.name counts the terminator, so Text<"value"> gives the key "value", 5 characters
  // long.
  static constexpr ArgSpec spec{std::string_view(K.name, sizeof K.name - 1), Type};
  // A reference into the DecodedArgs, so an Arg must not outlive the arguments it was taken from.
  const T& value;
  operator const T&() const { return value; }
  static Arg from(const DecodedArgs& args, std::size_t i) {
    // i is the parameter's position, which equals its key's position in spec.args because both
    // come from the same parameter pack.
    if constexpr (Type == ArgType::Text) return {args.text(i)};
    else return {args.map(i)};
  }
};
template <Key K> using Text = Arg<K, std::string, ArgType::Text>;
template <Key K> using Map = Arg<K, TextMap, ArgType::TextMap>;

// The handle of a handler that answers later, from its own callbacks.
using Later = std::shared_ptr<shell::Invocation>;

// The handler's arguments, decoded in parameter order, which is the key list's order.
template <class... P>
std::tuple<P...> decoded(const DecodedArgs& args) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    // Each parameter type is paired with its index: for (Text<"value">, Text<"key">) this calls
    // from(args, 0), then from(args, 1), left to right.
    return std::tuple<P...>{P::from(args, I)...};
  }(std::index_sequence_for<P...>{});
}

template <class F, class C, class R, class... P>
CommandSpec make(std::string_view name, CommandMode mode, F f, R (C::*)(P...) const) {
  return {name, mode, {P::spec...},
          returns([f](const DecodedArgs& args) { return std::apply(f, decoded<P...>(args)); })};
}

template <class F, class C, class... P>
CommandSpec make(std::string_view name, CommandMode mode, F f, void (C::*)(Later, P...) const) {
  return {name, mode, {P::spec...}, [f](DecodedArgs args, shell::Invocation inv) {
            auto later = std::make_shared<shell::Invocation>(std::move(inv));
            try {
              // Only a throw during decoding, or before the handler returns, is caught here; a
              // later failure has to be reported through the handler's own callbacks.
              std::apply([&](auto... arg) { f(later, arg...); }, decoded<P...>(args));
            } catch (...) {
              reject_failure(*later);
            }
          }};
}

template <class F>
CommandSpec command(std::string_view name, CommandMode mode, F handler) {
  // &F::operator() names only a single, non-template call operator, so each handler must be a
  // lambda with concrete parameter types.
  return make(name, mode, std::move(handler), &F::operator());
}

// Inline commands run on the dispatching thread before dispatch returns; Task commands go to the
// worker pool.
constexpr auto Inline = CommandMode::Inline;
constexpr auto Task = CommandMode::Task;

const std::vector<CommandSpec>& table() {
  // A function-local static is initialised once, safely even across threads, and the string_view
  // names point at literals that never expire.
  static const std::vector<CommandSpec> commands = {
      command("app_dir", Inline, [] { return app_dir(); }),
      command("write_resume", Inline,
              [](Text<"filename"> filename, Text<"content"> content, Text<"pemfile"> pemfile) {
                return resume::write_resume(filename, content, pemfile);
              }),
      command("generate_resume_pdf", Inline,
              [](Text<"filename"> filename, Text<"content"> content) {
                // Reads the font path stored at start-up, which is empty when the font could not
                // be resolved.
                return pdf::generate_resume_pdf(filename, content, font_path(),
                                                shell::app_cache_dir(bundle_identifier).string());
              }),
      command("get_client_id", Inline, [] { return hardware::get_client_id(); }),
      command("get_hardware_info", Inline, [] { return hardware::get_hardware_info(); }),
      command("get_data_signature", Inline, [](Text<"value"> value, Text<"keyString"> key) {
        return cipher::get_data_signature(value, key);
      }),
      command("sm2_encrypt_string", Inline, [](Text<"value"> value, Text<"keyString"> key) {
        return cipher::sm2_encrypt_string(value, key);
      }),
      command("sm2_decrypt_string", Inline, [](Text<"value"> value, Text<"keyString"> key) {
        return cipher::sm2_decrypt_string(value, key);
      }),
      command("sm2_generate_keypair_string", Inline, [] { return cipher::sm2_generate_keypair_string(); }),
      command("upload_file", Task,
              [](Later answer, Text<"url"> url, Text<"filename"> filename, Map<"headers"> headers) {
                resume::upload_file(
                    url, filename, headers, [answer](Json reply) { answer->resolve(std::move(reply)); },
                    [answer](std::string error) { answer->reject(error); });
              }),
      command("query_upload_progress", Task, [] { return resume::query_upload_progress(); }),
      command("sm2_sign_string", Task, [](Text<"value"> value, Text<"keyString"> key) {
        return cipher::sm2_sign_string(value, key);
      }),
      command("sm2_verify_string", Task,
              [](Text<"value"> value, Text<"signature"> signature, Text<"keyString"> key) {
                return cipher::sm2_verify_string(value, signature, key);
              }),
      command("sm2_read_key_pem_file_to_hex_string", Task, [](Text<"filename"> filename) {
        return cipher::sm2_read_key_pem_file_to_hex_string(filename);
      }),
      command("sm3_hash_string", Task, [](Text<"value"> value) { return cipher::sm3_hash_string(value); }),
      command("sm3_hmac_string", Task,
              [](Text<"value"> value, Text<"key"> key) { return cipher::sm3_hmac_string(value, key); }),
      command("sm4_encrypt_string", Task,
              [](Text<"value"> value, Text<"key"> key) { return cipher::sm4_encrypt_string(value, key); }),
      command("sm4_decrypt_string", Task,
              [](Text<"value"> value, Text<"key"> key) { return cipher::sm4_decrypt_string(value, key); }),
  };
  return commands;
}

}  // namespace

// The span views the static vector, so it remains valid for the whole run.
std::span<const CommandSpec> command_table() { return table(); }

}  // namespace quorvane::main
