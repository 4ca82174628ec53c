/*
 * Tests the string-level cipher commands: SM3 hashing and HMAC, SM4 encryption round trips and
 * input rejections, SM2 key pairs with signing, verification, encryption and decryption, reading
 * PEM key files, and many threads using the commands at once. Most results are checked against the
 * crypto library's own functions or against fixed sizes. rejection_of turns a thrown exception
 * into its message, so each rejection test matches part of the error text. pem_of and TempDir
 * build real PEM files in a fresh folder, which is removed when the test ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "quorvane/cipher/commands.hpp"
#include "quorvane/crypto/sm3.hpp"

namespace quorvane::cipher {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns the what() text of any std::exception that f throws. If f returns normally, it gives
// "(answered)", which no expected substring contains, so a call that should have been rejected
// makes the HasSubstr check fail.
template <class F>
std::string rejection_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(answered)";
}

std::string pem_of(const std::string& label, const std::string& body_hex) {
  const crypto::Bytes body = crypto::from_hex(body_hex);
  // Base64 needs 4 characters for every 3 bytes, rounded up, plus one for the NUL that
  // EVP_EncodeBlock writes. For a 65-byte point: (65 + 2) / 3 = 22, so 88 characters plus 1.
  std::string b64(4 * ((body.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), body.data(),
                                static_cast<int>(body.size()));
  // EVP_EncodeBlock returns the length without the NUL, so this drops it. The body goes on a
  // single base64 line with no column wrapping.
  b64.resize(static_cast<std::size_t>(n));
  return "-----BEGIN " + label + "-----\n" + b64 + "\n-----END " + label + "-----\n";
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, which
    // std::string::data() gives.
    std::string pattern = (fs::temp_directory_path() / "qv-cipher-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() {
    // The error_code overload of remove_all keeps the destructor from throwing.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path / name, std::ios::binary) << text;
    return path / name;
  }
  fs::path path;
};

TEST(Sm3Commands, HashAndHmac) {
  EXPECT_EQ(sm3_hash_string("abc"), "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
  // key is the HMAC key, value the message.
  const std::string tag = sm3_hmac_string("the message", "the key");
  EXPECT_EQ(tag, crypto::hmac_sm3_hex("the key", "the message"));
  // Swapping the two arguments gives a different tag, so the argument order of sm3_hmac_string is
  // checked.
  EXPECT_NE(tag, sm3_hmac_string("the key", "the message"));
  // An empty key is 64 zero bytes.
  EXPECT_EQ(sm3_hmac_string("guid", ""),
            crypto::to_hex(crypto::hmac_sm3(crypto::Bytes(64, 0), crypto::as_bytes("guid"))));
}

TEST(Sm4Commands, RoundTripIncludingTheEmptyText) {
  for (const std::string& value : std::vector<std::string>{"", "x", "{\"store\":\"中文\"}", std::string(100, 'a')}) {
    const std::string hex = sm4_encrypt_string(value, "backup key");
    // The expected cipher is value.size() / 16 + 1 blocks of 32 hex digits each. "" gives 1 block
    // (32 digits), and 100 bytes gives 7 blocks (224 digits).
    EXPECT_EQ(hex.size(), 32 * (value.size() / 16 + 1));
    EXPECT_EQ(sm4_decrypt_string(hex, "backup key"), value);
  }
}

TEST(Sm4Commands, AnotherKeyDoesNotGiveTheValueBack) {
  const std::string value = "a store backup of some length, as JSON text";
  const std::string hex = sm4_encrypt_string(value, "right key");
  // A wrong key can fail in two ways, and both are accepted: the decrypted bytes are rejected as
  // not UTF-8, or a different text comes back. Ten keys exercise both paths.
  for (int i = 0; i < 10; ++i) {
    std::string answer;
    try {
      answer = sm4_decrypt_string(hex, "wrong key " + std::to_string(i));
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("UTF-8"));
      continue;
    }
    EXPECT_NE(answer, value);
  }
}

TEST(Sm4Commands, Rejections) {
  const std::string hex = sm4_encrypt_string("v", "k");
  // The cases are 63 digits (odd), an "0x" prefix ('x' is not hex), 30 digits (15 bytes, less than
  // a 16-byte block) and the empty string.
  EXPECT_THAT(rejection_of([&] { sm4_decrypt_string(hex.substr(1), "k"); }), HasSubstr("odd number"));
  EXPECT_THAT(rejection_of([&] { sm4_decrypt_string("0x" + hex, "k"); }), HasSubstr("not a hex digit"));
  EXPECT_THAT(rejection_of([&] { sm4_decrypt_string(hex.substr(0, 30), "k"); }), HasSubstr("shorter than one block"));
  EXPECT_THAT(rejection_of([&] { sm4_decrypt_string("", "k"); }), HasSubstr("shorter than one block"));
}

TEST(Sm2Commands, KeyPairSignsVerifiesEncryptsAndDecrypts) {
  const auto [public_hex, private_hex] = sm2_generate_keypair_string();
  // 130 hex digits are 65 bytes that begin with 04. The private key has 64 digits, which is 32
  // bytes.
  ASSERT_EQ(public_hex.size(), 130u);
  EXPECT_THAT(public_hex, StartsWith("04"));
  ASSERT_EQ(private_hex.size(), 64u);

  const std::string a = get_data_signature("申请数据", private_hex);
  const std::string b = sm2_sign_string("申请数据", private_hex);
  EXPECT_EQ(a.size(), 128u);
  // The two signing commands give different signatures for the same text, yet both verify under
  // the same public key.
  EXPECT_NE(a, b);
  EXPECT_TRUE(sm2_verify_string("申请数据", a, public_hex));
  EXPECT_TRUE(sm2_verify_string("申请数据", b, public_hex));
  EXPECT_FALSE(sm2_verify_string("申请数据!", a, public_hex));

  const std::string cipher = sm2_encrypt_string("secret", public_hex);
  // 71 bytes are expected: the 6 bytes of "secret" plus 65.
  EXPECT_EQ(cipher.size(), 2 * (6 + 65));
  EXPECT_EQ(sm2_decrypt_string(cipher, private_hex), "secret");
}

TEST(Sm2Commands, Rejections) {
  const auto [public_hex, private_hex] = sm2_generate_keypair_string();
  const std::string sig = sm2_sign_string("m", private_hex);
  const std::string cipher = sm2_encrypt_string("m", public_hex);
  // name labels a failing case in the test output. part is the text that its error message must
  // contain.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* part;
  };
  const Case cases[] = {
      {"sign, short key", [&] { sm2_sign_string("m", private_hex.substr(0, 62)); }, "at least 32 bytes"},
      {"sign, bad hex", [&] { get_data_signature("m", "g" + private_hex.substr(1)); }, "invalid hex"},
      {"verify, short signature", [&] { sm2_verify_string("m", sig.substr(0, 126), public_hex); }, "at least 64 bytes"},
      {"verify, bad signature hex", [&] { sm2_verify_string("m", sig + "0", public_hex); }, "invalid hex"},
      {"verify, bad key", [&] { sm2_verify_string("m", sig, private_hex); }, "SM2 public key must be"},
      {"encrypt, empty value", [&] { sm2_encrypt_string("", public_hex); }, "empty"},
      {"encrypt, bad key", [&] { sm2_encrypt_string("m", "04"); }, "SM2 public key must be"},
      {"decrypt, short", [&] { sm2_decrypt_string(cipher.substr(0, 130), private_hex); }, "at least 66 bytes"},
      {"decrypt, bad hex", [&] { sm2_decrypt_string(cipher + "x", private_hex); }, "invalid hex"},
      {"decrypt, bad key", [&] { sm2_decrypt_string(cipher, "00"); }, "at least 32 bytes"},
      {"decrypt, wrong key", [&] { sm2_decrypt_string(cipher, sm2_generate_keypair_string().second); }, "C3 does not match"},
  };
  // The streamed c.name shows which case failed.
  for (const Case& c : cases) EXPECT_THAT(rejection_of(c.call), HasSubstr(c.part)) << c.name;
}

// The hex body comes back unchanged whatever the PEM label, as the second file shows.
TEST(PemCommand, RawPointBodyGivesThePublicElement) {
  TempDir dir;
  const auto [public_hex, private_hex] = sm2_generate_keypair_string();
  const fs::path file = dir.write("public_key.pem", pem_of("PUBLIC KEY", public_hex));
  EXPECT_EQ(sm2_read_key_pem_file_to_hex_string(file.string()), public_hex);
  // Whatever the body holds.
  const fs::path other = dir.write("other.pem", pem_of("SOMETHING", "00010203"));
  EXPECT_EQ(sm2_read_key_pem_file_to_hex_string(other.string()), "00010203");
}

TEST(PemCommand, RelativePathIsTakenFromTheCurrentDirectory) {
  TempDir dir;
  dir.write("key.pem", pem_of("K", "abcdef"));
  // The current directory belongs to the whole process. It is put back on both paths, so later
  // tests do not run inside a folder that TempDir is about to remove.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path);
  std::string answer;
  try {
    answer = sm2_read_key_pem_file_to_hex_string("key.pem");
  } catch (...) {
    fs::current_path(previous);
    throw;
  }
  fs::current_path(previous);
  EXPECT_EQ(answer, "abcdef");
}

TEST(PemCommand, Rejections) {
  TempDir dir;
  // A missing file and a file with no BEGIN/END block are rejected with different messages.
  EXPECT_THAT(rejection_of([&] { sm2_read_key_pem_file_to_hex_string((dir.path / "none.pem").string()); }),
              HasSubstr("cannot read key file"));
  const fs::path no_block = dir.write("x.pem", "just text\n");
  EXPECT_THAT(rejection_of([&] { sm2_read_key_pem_file_to_hex_string(no_block.string()); }),
              HasSubstr("no PEM block"));
}

// The asynchronous commands run side by side on the worker pool.
TEST(CipherCommands, RunConcurrently) {
  // A single key pair is shared by all threads, which only read it.
  const auto [public_hex, private_hex] = sm2_generate_keypair_string();
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed. The counts are read only after
  // every join.
  std::vector<int> good(8, 0);
  for (std::size_t t = 0; t < good.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string text = "thread " + std::to_string(t) + " round " + std::to_string(i);
        // && stops at the first failure, so a failed round counts 0. For SM4, the text is both the
        // value and the key.
        const bool ok = sm2_verify_string(text, sm2_sign_string(text, private_hex), public_hex) &&
                        sm2_decrypt_string(sm2_encrypt_string(text, public_hex), private_hex) == text &&
                        sm4_decrypt_string(sm4_encrypt_string(text, text), text) == text &&
                        sm3_hash_string(text) == crypto::sm3_hash_hex(text);
        good[t] += ok ? 1 : 0;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each of the 8 threads must pass all 25 of its rounds.
  for (int g : good) EXPECT_EQ(g, 25);
}

}  // namespace
}  // namespace quorvane::cipher
