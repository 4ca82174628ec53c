#include "quorvane/main/command_table.hpp"

#include <memory>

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

void upload_body(DecodedArgs args, shell::Invocation inv) {
  auto shared = std::make_shared<shell::Invocation>(std::move(inv));
  try {
    resume::upload_file(
        args.text(0), args.text(1), args.map(2),
        [shared](Json reply) { shared->resolve(std::move(reply)); },
        [shared](std::string error) { shared->reject(error); });
  } catch (const std::exception& e) {
    shared->reject(e.what());
  }
}

constexpr auto Inline = CommandMode::Inline;
constexpr auto Task = CommandMode::Task;
constexpr auto Text = ArgType::Text;
constexpr auto TextMap = ArgType::TextMap;
using A = const DecodedArgs&;

const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> commands = {
      {"app_dir", Inline, {}, returns([](A) { return app_dir(); })},
      {"write_resume", Inline, {{"filename", Text}, {"content", Text}, {"pemfile", Text}},
       returns([](A a) { return resume::write_resume(a.text(0), a.text(1), a.text(2)); })},
      {"generate_resume_pdf", Inline, {{"filename", Text}, {"content", Text}},
       returns([](A a) {
         return pdf::generate_resume_pdf(a.text(0), a.text(1), font_path(),
                                         shell::app_cache_dir(bundle_identifier).string());
       })},
      {"get_client_id", Inline, {}, returns([](A) { return hardware::get_client_id(); })},
      {"get_hardware_info", Inline, {}, returns([](A) { return hardware::get_hardware_info(); })},
      {"get_data_signature", Inline, {{"value", Text}, {"keyString", Text}},
       returns([](A a) { return cipher::get_data_signature(a.text(0), a.text(1)); })},
      {"sm2_encrypt_string", Inline, {{"value", Text}, {"keyString", Text}},
       returns([](A a) { return cipher::sm2_encrypt_string(a.text(0), a.text(1)); })},
      {"sm2_decrypt_string", Inline, {{"value", Text}, {"keyString", Text}},
       returns([](A a) { return cipher::sm2_decrypt_string(a.text(0), a.text(1)); })},
      {"sm2_generate_keypair_string", Inline, {},
       returns([](A) { return cipher::sm2_generate_keypair_string(); })},
      {"upload_file", Task, {{"url", Text}, {"filename", Text}, {"headers", TextMap}}, upload_body},
      {"query_upload_progress", Task, {}, returns([](A) { return resume::query_upload_progress(); })},
      {"sm2_sign_string", Task, {{"value", Text}, {"keyString", Text}},
       returns([](A a) { return cipher::sm2_sign_string(a.text(0), a.text(1)); })},
      {"sm2_verify_string", Task, {{"value", Text}, {"signature", Text}, {"keyString", Text}},
       returns([](A a) { return cipher::sm2_verify_string(a.text(0), a.text(1), a.text(2)); })},
      {"sm2_read_key_pem_file_to_hex_string", Task, {{"filename", Text}},
       returns([](A a) { return cipher::sm2_read_key_pem_file_to_hex_string(a.text(0)); })},
      {"sm3_hash_string", Task, {{"value", Text}},
       returns([](A a) { return cipher::sm3_hash_string(a.text(0)); })},
      {"sm3_hmac_string", Task, {{"value", Text}, {"key", Text}},
       returns([](A a) { return cipher::sm3_hmac_string(a.text(0), a.text(1)); })},
      {"sm4_encrypt_string", Task, {{"value", Text}, {"key", Text}},
       returns([](A a) { return cipher::sm4_encrypt_string(a.text(0), a.text(1)); })},
      {"sm4_decrypt_string", Task, {{"value", Text}, {"key", Text}},
       returns([](A a) { return cipher::sm4_decrypt_string(a.text(0), a.text(1)); })},
  };
  return commands;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

}  // namespace quorvane::main
