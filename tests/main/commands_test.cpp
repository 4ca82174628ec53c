// The real command bodies reached through the real dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "answer_capture.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"
#include "quorvane/fakes/fake_receiver.hpp"
#include "quorvane/main/dispatcher.hpp"
#include "quorvane/main/font_path.hpp"

namespace quorvane::main {
namespace {

// Dispatches one command and waits up to the limit for its answer. A missing answer fails the test
// and yields a default Answer with ok false and a null value, so the caller's ASSERT on ok stops
// the test.
testing::Answer call(const std::string& name, Json args, std::chrono::seconds limit = std::chrono::seconds(20)) {
  testing::AnswerCapture capture;
  dispatch_command(capture.invocation(name, std::move(args)));
  auto answer = capture.wait(limit);
  EXPECT_TRUE(answer.has_value()) << name << " was not answered";
  return answer.value_or(testing::Answer{});
}

TEST(Commands, HashAndSm4RoundTripThroughTheDispatcher) {
  auto digest = call("sm3_hash_string", {{"value", "abc"}});
  ASSERT_TRUE(digest.ok) << digest.value;
  // The expected digest is a fixed 64-digit lowercase hex string, so a different algorithm or
  // letter case fails.
  EXPECT_EQ(digest.value, "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");

  // The text mixes Chinese and ASCII, and the key is a single character.
  auto sealed = call("sm4_encrypt_string", {{"value", "考生 data"}, {"key", "k"}});
  ASSERT_TRUE(sealed.ok) << sealed.value;
  auto opened = call("sm4_decrypt_string", {{"value", sealed.value}, {"key", "k"}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_EQ(opened.value, "考生 data");
}

TEST(Commands, KeyPairSignVerifyEncryptDecrypt) {
  auto pair = call("sm2_generate_keypair_string", Json::object());
  ASSERT_TRUE(pair.ok) << pair.value;
  ASSERT_TRUE(pair.value.is_array());
  ASSERT_EQ(pair.value.size(), 2u);
  // The pair arrives as [public, private]. The public key is "04" followed by 64 bytes in hex (2 +
  // 128 = 130 characters), and the private key is 32 bytes (64 characters).
  std::string pub = pair.value[0], priv = pair.value[1];
  EXPECT_EQ(pub.size(), 130u);
  EXPECT_EQ(pub.substr(0, 2), "04");
  EXPECT_EQ(priv.size(), 64u);

  auto sig = call("get_data_signature", {{"value", "message"}, {"keyString", priv}});
  ASSERT_TRUE(sig.ok) << sig.value;
  // 128 hex characters are 64 bytes of signature.
  EXPECT_EQ(sig.value.get<std::string>().size(), 128u);
  auto good = call("sm2_verify_string", {{"value", "message"}, {"signature", sig.value}, {"keyString", pub}});
  ASSERT_TRUE(good.ok) << good.value;
  EXPECT_EQ(good.value, true);
  // Changing one letter still gets an ok answer, but its value is false.
  auto bad = call("sm2_verify_string", {{"value", "messagE"}, {"signature", sig.value}, {"keyString", pub}});
  ASSERT_TRUE(bad.ok) << bad.value;
  EXPECT_EQ(bad.value, false);

  auto cipher = call("sm2_encrypt_string", {{"value", "秘密"}, {"keyString", pub}});
  ASSERT_TRUE(cipher.ok) << cipher.value;
  auto plain = call("sm2_decrypt_string", {{"value", cipher.value}, {"keyString", priv}});
  ASSERT_TRUE(plain.ok) << plain.value;
  EXPECT_EQ(plain.value, "秘密");

  // Decrypting with a private key other than the pair's own must fail.
  auto wrong = call("sm2_decrypt_string", {{"value", cipher.value}, {"keyString", std::string(64, '1')}});
  EXPECT_FALSE(wrong.ok);
}

// Distinct values under each key, every answer checked with the crypto library
// itself: a value handed to the wrong parameter fails its case.
TEST(Commands, EachArgumentReachesTheBodyFromItsOwnKey) {
  // Keys, signatures and ciphertexts come from the crypto library directly, independent of the
  // dispatcher.
  const auto [pub, priv] = crypto::sm2_generate_keypair_hex();
  const std::string message = "message", secret = "secret";
  const auto text = [](const Json& answer) { return answer.get<std::string>(); };
  const auto signed_by_priv = [&](const Json& answer) { return crypto::sm2_verify_hex(message, text(answer), pub); };
  struct Case {
    const char* name;
    Json args;
    std::function<bool(const Json&)> holds;
  };
  // The message and the secret differ, so a command that swaps "value" and "key" or "keyString"
  // gives an answer its check rejects.
  const Case cases[] = {
      {"sm3_hmac_string", {{"value", message}, {"key", secret}},
       [&](const Json& answer) { return text(answer) == crypto::hmac_sm3_hex(secret, message); }},
      {"sm4_encrypt_string", {{"value", message}, {"key", secret}},
       [&](const Json& answer) { return crypto::sm4_decrypt_hex(text(answer), secret) == message; }},
      {"sm4_decrypt_string", {{"value", crypto::sm4_encrypt_hex(message, secret)}, {"key", secret}},
       [&](const Json& answer) { return text(answer) == message; }},
      {"get_data_signature", {{"value", message}, {"keyString", priv}}, signed_by_priv},
      {"sm2_sign_string", {{"value", message}, {"keyString", priv}}, signed_by_priv},
      {"sm2_encrypt_string", {{"value", message}, {"keyString", pub}},
       [&](const Json& answer) { return crypto::sm2_decrypt_hex(text(answer), priv) == message; }},
      {"sm2_decrypt_string", {{"value", crypto::sm2_encrypt_hex(message, pub)}, {"keyString", priv}},
       [&](const Json& answer) { return text(answer) == message; }},
      {"sm2_verify_string",
       {{"value", message}, {"signature", crypto::sm2_sign_hex(message, priv)}, {"keyString", pub}},
       [](const Json& answer) { return answer == true; }},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.value;
    EXPECT_TRUE(c.holds(answer.value)) << c.name << " answered " << answer.value;
  }
}

// The answer is a JSON text held in a string. Dumping the parsed text again must give it back
// unchanged, which checks both compactness and member order.
TEST(Commands, HardwareInfoIsAStringHoldingCompactJsonInMemberOrder) {
  auto info = call("get_hardware_info", Json::object());
  ASSERT_TRUE(info.ok) << info.value;
  ASSERT_TRUE(info.value.is_string());
  auto text = info.value.get<std::string>();
  auto parsed = Json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : parsed.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "mac_addresses", "ip_addresses"}));
  EXPECT_EQ(parsed.dump(), text) << "compact";

  auto id = call("get_client_id", Json::object());
  ASSERT_TRUE(id.ok) << id.value;
  // The client id is 64 characters long.
  EXPECT_EQ(id.value.get<std::string>().size(), 64u);
}

TEST(Commands, PdfWithoutAResolvedFontAnswersItsFailureResult) {
  // font_path() is still empty because no setup ran. The PDF command then answers ok with a JSON
  // string whose "result" is "error", and it writes no file.
  ASSERT_EQ(font_path(), "") << "no setup ran in this process";
  // Adding the process id keeps parallel test runs from sharing the folder.
  auto dir = std::filesystem::temp_directory_path() / ("qv-nofont-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto answer = call("generate_resume_pdf", {{"filename", (dir / "a.pdf").string()}, {"content", "{}"}});
  ASSERT_TRUE(answer.ok) << answer.value;
  auto result = Json::parse(answer.value.get<std::string>());
  EXPECT_EQ(result["result"], "error");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pdf"));
  std::filesystem::remove_all(dir);
}

TEST(Commands, ProgressIsAnsweredAtOnceWhileAnUploadRuns) {
  // Reading 16 KiB and then pausing 20 ms keeps the upload going. The 4 MiB file needs 256 such
  // reads, about 5 s, so progress polls can catch it part way.
  fakes::ReceiverOptions options;
  options.read_pause = std::chrono::milliseconds(20);  // a slow reader keeps the upload going
  options.read_size = 16 * 1024;
  options.receive_buffer = 16 * 1024;
  options.keep_bodies = false;
  fakes::FakeReceiver receiver(options);

  auto file = std::filesystem::temp_directory_path() / ("qv-upload-" + std::to_string(::getpid()));
  const std::uintmax_t size = 4 * 1024 * 1024;
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(64 * 1024, 'x');
    // 4 MiB written as 64 blocks of 64 KiB.
    for (std::uintmax_t i = 0; i < size / block.size(); ++i) out << block;
  }
  testing::AnswerCapture upload;
  // The upload is dispatched without waiting, and its answer arrives later through upload.
  dispatch_command(upload.invocation(
      "upload_file", {{"url", receiver.url("/receiver/abc/upload")}, {"filename", file.string()},
                      {"headers", {{"client-id", "abc"}, {"hid", "h"}}}}));

  bool saw_partial = false;
  // The loop polls up to 200 times, 20 ms apart, while the upload is unanswered. Each progress
  // call must return within 2 s, showing it is not held up behind the upload.
  for (int i = 0; i < 200 && !upload.ready(); ++i) {
    auto started = std::chrono::steady_clock::now();
    auto progress = call("query_upload_progress", Json::object());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_TRUE(progress.ok) << progress.value;
    auto p = progress.value["progress"].get<std::uint64_t>();
    auto t = progress.value["total"].get<std::uint64_t>();
    EXPECT_LE(p, t);
    // A partial reading counts only once the total equals the file size and progress is strictly
    // between 0 and it.
    if (t == size && p > 0 && p < size) saw_partial = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto reply = upload.wait(std::chrono::seconds(60));
  ASSERT_TRUE(reply);
  ASSERT_TRUE(reply->ok) << reply->value;
  EXPECT_EQ(reply->value["ret"], "ok");
  EXPECT_TRUE(saw_partial);
  std::filesystem::remove(file);
}

TEST(Commands, FailuresRejectWithTheBodysOwnText) {
  // The message names the missing file, so the failure comes from the file before anything reaches
  // port 9. The body's text is passed through unchanged as the rejection value.
  auto upload = call("upload_file", {{"url", "http://127.0.0.1:9/receiver"},
                                     {"filename", "/nonexistent/qv-file"},
                                     {"headers", Json::object()}});
  EXPECT_FALSE(upload.ok);
  EXPECT_EQ(upload.value, "cannot upload /nonexistent/qv-file: No such file or directory");

  // Both files are missing, but the error names the key file, so the key is read before the sealed
  // file is written.
  auto seal = call("write_resume", {{"filename", "/nonexistent/qv-sealed"}, {"content", "{}"},
                                    {"pemfile", "/nonexistent/qv-key.pem"}});
  EXPECT_FALSE(seal.ok);
  EXPECT_EQ(seal.value, "cannot read key file /nonexistent/qv-key.pem: No such file or directory");
}

}  // namespace
}  // namespace quorvane::main
