/*
 * Tests the sealed resume file that write_resume produces. The fixture makes a fresh SM2 key pair
 * for each test and a PEM whose body is the raw public point. open_sealed reverses the seal step
 * by step: it unwraps the content key with the private key, decrypts d with SM4, inflates the zlib
 * stream and checks the HMAC-SM3 tag keyed with build_settings::seal_key. take_apart splits a file
 * at fixed offsets: a 6-byte prefix, a 32-byte tag at 6, a 2-byte marker, a 97-byte wrapped key at
 * 40 and, from 137, a 2-, 3- or 5-byte length header before d. The remaining tests cover
 * replacing, following links, failing cleanly and reading by outside tools.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "quorvane/build_settings.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"
#include "quorvane/resume/write_resume.hpp"
#include <openssl/evp.h>

#include "sealed_resume.hpp"

namespace quorvane::resume {
namespace {

namespace fs = std::filesystem;
using Bytes = crypto::Bytes;

// The PEM body of a raw point, encoded by OpenSSL.
std::string base64(const std::array<std::uint8_t, 65>& bytes) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a terminating NUL, so
  // the buffer gets one extra byte and is then cut to the returned length. For example, 65 bytes
  // give 4 * 22 + 1 = 89 bytes of room and an 88-character body.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()))));
  return out;
}

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
  // The temporary stream truncates the file and closes it at the end of the statement, so the text
  // is on disk before the next line runs.
  std::ofstream(path, std::ios::binary) << text;
}

std::string inflate(const Bytes& stream, std::size_t expected_size) {
  // One byte more than expected is reserved, so output longer than the content shows up either as
  // an error from uncompress2 or as a result one byte too long.
  std::string out(expected_size + 1, '\0');
  uLongf length = out.size();
  // consumed goes in as the input size and comes back as the number of bytes actually used, so any
  // difference means data after the end of the stream.
  uLong consumed = stream.size();
  EXPECT_EQ(::uncompress2(reinterpret_cast<Bytef*>(out.data()), &length, stream.data(), &consumed), Z_OK);
  EXPECT_EQ(consumed, stream.size()) << "bytes after the end of the zlib stream";
  out.resize(length);
  return out;
}

std::vector<std::string> folder_entries(const fs::path& dir) {
  std::vector<std::string> names;
  // Every entry is listed, temporary files included, and sorting makes comparisons independent of
  // directory order.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A written file taken apart by its layout.
struct Opened {
  // The tag, the wrapped key and d without its length header; data_header is that header's length,
  // or 0 when the marker byte is not recognised.
  Bytes tag, wrapped_key, data;
  std::size_t data_header = 0;
};

Opened take_apart(const Bytes& file) {
  Opened parts;
  // 155 bytes is the smallest valid file: 137 bytes before d, a 2-byte header and one 16-byte
  // block. Shorter input returns empty parts after one failure, so no offset below reads past the
  // end.
  EXPECT_GE(file.size(), 155u);
  if (file.size() < 155) return parts;
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0x94, 0xCD, 0x07, 0xE8, 0xC4, 0x20}));
  parts.tag.assign(file.begin() + 6, file.begin() + 38);
  EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 40), (Bytes{0xC4, 0x61}));
  parts.wrapped_key.assign(file.begin() + 40, file.begin() + 137);
  std::size_t length = 0;
  // The byte at 137 says how many bytes after it give d's big-endian length: one after 0xC4, two
  // after 0xC5, four after 0xC6.
  switch (file[137]) {
    case 0xC4: parts.data_header = 2; length = file[138]; break;
    case 0xC5: parts.data_header = 3; length = (file[138] << 8) | file[139]; break;
    case 0xC6:
      parts.data_header = 5;
      // The top byte is widened to size_t first, so shifting it by 24 cannot overflow int.
      length = (std::size_t{file[138]} << 24) | (file[139] << 16) | (file[140] << 8) | file[141];
      break;
    default: ADD_FAILURE() << "bin header " << int{file[137]};
  }
  // The stated length must reach exactly to the end of the file; for the empty record this is 137
  // + 2 + 16 = 155.
  EXPECT_EQ(file.size(), 137 + parts.data_header + length) << "nothing may follow d";
  parts.data.assign(file.begin() + 137 + static_cast<long>(parts.data_header), file.end());
  return parts;
}

class ResumeSeal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests apart, and
    // leftovers from an earlier run are removed first.
    dir_ = fs::temp_directory_path() /
           ("qv-seal-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    // A new key pair for each test; the private key is kept so open_sealed can unwrap the content
    // key.
    const auto [public_hex, private_hex] = crypto::sm2_generate_keypair_hex();
    private_key_ = crypto::sm2_private_key_from_hex(private_hex);
    pem_ = (dir_ / "public_key.pem").string();
    // The PEM body is the Base64 of the 65-byte raw point, the form write_resume accepts;
    // ABadKeyFileRejectsAndTouchesNothing shows that a DER body is refused.
    write_text(pem_, "-----BEGIN PUBLIC KEY-----\n" + base64(private_key_.public_key.point) +
                         "\n-----END PUBLIC KEY-----\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens a sealed file as the receiving service would and checks every item.
  Bytes open_sealed(const fs::path& file, const std::string& content) {
    const Opened parts = take_apart(read_bytes(file));
    const Bytes content_key = crypto::sm2_decrypt_bytes(parts.wrapped_key, private_key_);
    EXPECT_EQ(content_key.size(), 32u);
    const Bytes stream = crypto::sm4_decrypt_bytes(parts.data, content_key);
    // d must be padded by 1 to 16 bytes, landing on the next multiple of 16 strictly above the
    // stream length: a 20-byte stream gives 32 and a 32-byte stream gives 48.
    EXPECT_EQ(parts.data.size(), 16 * (stream.size() / 16 + 1));
    // The decrypted stream must start with this fixed two-byte zlib header.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 2), (Bytes{0x78, 0xDA}));
    // Unlike EXPECT_EQ, this does not print both strings on a mismatch, which matters for contents
    // of several megabytes.
    EXPECT_TRUE(inflate(stream, content.size()) == content) << "the content did not come back";
    // The expected tag is computed over the encrypted d alone, so the wrapped key and the headers
    // are not part of what this check covers.
    const auto tag = crypto::hmac_sm3(crypto::as_bytes(build_settings::seal_key), parts.data);
    EXPECT_EQ(parts.tag, Bytes(tag.begin(), tag.end()));
    // The content key is returned so callers can compare keys across files or pass it to the
    // outside checker.
    return content_key;
  }

  fs::path dir_;
  std::string pem_;
  crypto::Sm2PrivateKey private_key_;
};

std::string random_text(std::size_t size, unsigned seed) {
  // A fixed seed gives the same text on every run. Each 32-bit draw is cut to its low byte, so the
  // bytes are close to uniform and barely compress.
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (auto& c : text) c = static_cast<char>(random());
  return text;
}

// lay_out_sealed_resume builds only the frame around a wrapped key and a d length, with no
// cryptography. Filling the tag with 0xAA and d with 0xCC makes each region visible in the
// byte-for-byte comparison. The lengths sit on both sides of each header change: 240 against 256,
// and 65520 against 65536.
TEST(ResumeSealedLayout, WritesTheSmallestFormsInOrder) {
  const Bytes key(97, 0xBB);
  struct Case {
    std::size_t length;
    Bytes header;
  };
  for (const auto& c : std::vector<Case>{{16, {0xC4, 0x10}},
                                         {240, {0xC4, 0xF0}},
                                         {256, {0xC5, 0x01, 0x00}},
                                         {65520, {0xC5, 0xFF, 0xF0}},
                                         {65536, {0xC6, 0x00, 0x01, 0x00, 0x00}}}) {
    auto image = lay_out_sealed_resume(key, c.length);
    ASSERT_TRUE(image);
    std::fill(image->tag().begin(), image->tag().end(), 0xAA);
    std::fill(image->data().begin(), image->data().end(), 0xCC);
    std::vector<std::uint8_t> expected = {0x94, 0xCD, 0x07, 0xE8, 0xC4, 0x20};
    expected.insert(expected.end(), 32, 0xAA);
    expected.insert(expected.end(), {0xC4, 0x61});
    expected.insert(expected.end(), key.begin(), key.end());
    expected.insert(expected.end(), c.header.begin(), c.header.end());
    expected.insert(expected.end(), c.length, 0xCC);
    EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(), expected.begin(), expected.end()))
        << "d of " << c.length << " bytes";
    EXPECT_EQ(image->tag_offset, 6U);
    // data_offset is everything before d; for 16 bytes, 6 + 32 + 2 + 97 + 2 = 139.
    EXPECT_EQ(image->data_offset, expected.size() - c.length);
  }
}

TEST_F(ResumeSeal, RoundTripsTheContent) {
  const std::string content =
      R"({"resume_hash":"0123456789abcdef0123456789abcdef","resume_doc":{"basic_info":{"name":"张三"}}})";
  const auto file = dir_ / "out" / "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(write_resume(file.string(), content, pem_));
  open_sealed(file, content);
  // Only the final file may remain; a leftover temporary file would appear as a second entry.
  EXPECT_EQ(folder_entries(dir_ / "out"), std::vector<std::string>{file.filename()})
      << "a temporary file was left behind";
}

TEST_F(ResumeSeal, ChoosesTheBinHeaderByTheSizeOfD) {
  struct Case {
    std::size_t size;
    std::uint8_t header;
  };
  // Random bytes do not compress: d is about as long as the content.
  for (const auto& c : std::vector<Case>{{0, 0xC4}, {100, 0xC4}, {300, 0xC5}, {70'000, 0xC6}}) {
    // Seeding by size keeps each case repeatable. Since random bytes do not shrink, 300 bytes give
    // a d above 255 and 70,000 give one above 65,535, so each header form is reached.
    const std::string content = random_text(c.size, static_cast<unsigned>(c.size));
    // Every case writes the same name, so each write also replaces the previous case's file.
    const auto file = dir_ / "out" / "sealed";
    ASSERT_TRUE(write_resume(file.string(), content, pem_));
    const Bytes bytes = read_bytes(file);
    EXPECT_EQ(bytes[137], c.header) << c.size;
    open_sealed(file, content);
  }
}

TEST_F(ResumeSeal, TheEmptyContentGivesA155ByteFile) {
  const auto file = dir_ / "out" / "empty";
  ASSERT_TRUE(write_resume(file.string(), "", pem_));
  const Bytes bytes = read_bytes(file);
  // Empty content still yields one 16-byte block of d, so the header is 0xC4 0x10 and the file is
  // 137 + 2 + 16 = 155 bytes.
  ASSERT_EQ(bytes.size(), 155u);
  EXPECT_EQ(bytes[137], 0xC4);
  EXPECT_EQ(bytes[138], 0x10);
  open_sealed(file, "");
}

TEST_F(ResumeSeal, EachCallDrawsAFreshKey) {
  // Repetitive content compresses the same way each time, so equal sizes and header forms are
  // expected, and the differences checked below come from the seal.
  const std::string content(5000, 'x');
  const auto first = dir_ / "out" / "a";
  const auto second = dir_ / "out" / "b";
  ASSERT_TRUE(write_resume(first.string(), content, pem_));
  ASSERT_TRUE(write_resume(second.string(), content, pem_));
  const Opened a = take_apart(read_bytes(first));
  const Opened b = take_apart(read_bytes(second));
  EXPECT_EQ(read_bytes(first).size(), read_bytes(second).size());
  EXPECT_EQ(a.data_header, b.data_header);
  EXPECT_NE(a.tag, b.tag);
  EXPECT_NE(a.wrapped_key, b.wrapped_key);
  EXPECT_NE(a.data, b.data);
  // The unwrapped content keys must differ too, not only their wrapped forms.
  EXPECT_NE(open_sealed(first, content), open_sealed(second, content));
}

TEST_F(ResumeSeal, ReplacesAnExistingFileAndKeepsItsMode) {
  const auto file = dir_ / "out" / "sealed";
  // A long earlier file with a non-default mode, so both leftover bytes and a lost mode would
  // show.
  write_text(file, std::string(100'000, 'o'));
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(write_resume(file.string(), "short", pem_));
  // A sealed "short" is far below 300 bytes, so a larger file means old bytes remained.
  EXPECT_LT(fs::file_size(file), 300u) << "appended to, not replaced";
  open_sealed(file, "short");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the permission bits are compared; the replaced file must keep 0640 rather than take a
  // default mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ResumeSeal, FollowsASymbolicLinkAsWritingInPlaceWould) {
  const auto target = dir_ / "out" / "real";
  const auto link = dir_ / "out" / "link";
  write_text(target, "old");
  fs::create_symlink(target, link);
  ASSERT_TRUE(write_resume(link.string(), "new", pem_));
  // The link itself stays a link, while its target receives the sealed content.
  EXPECT_TRUE(fs::is_symlink(link));
  open_sealed(target, "new");
}

TEST_F(ResumeSeal, FollowsADanglingRelativeLinkToTheFileItNames) {
  fs::create_directories(dir_ / "real");
  const auto link = dir_ / "out" / "link";
  // The relative target does not exist yet; it resolves against the link's folder, out, so it
  // names dir_/real/sealed.
  fs::create_symlink("../real/sealed", link);
  ASSERT_TRUE(write_resume(link.string(), "new", pem_));
  EXPECT_EQ(fs::read_symlink(link), "../real/sealed");
  open_sealed(dir_ / "real" / "sealed", "new");
  // Nothing but the sealed file may appear in the target folder, so no temporary file is left
  // there either.
  EXPECT_EQ(folder_entries(dir_ / "real"), std::vector<std::string>{"sealed"});
}

TEST_F(ResumeSeal, ABadKeyFileRejectsAndTouchesNothing) {
  const auto der = dir_ / "der.pem";
  // A DER SubjectPublicKeyInfo in PEM framing: its body is no raw point.
  write_text(der,
             "-----BEGIN PUBLIC KEY-----\n"
             "MFkwEwYHKoZIzj0CAQYIKoEcz1UBgi0DQgAEtBQlzy3n0ch7DnNBc9c3xmgBHzNH\n"
             "Dq0RFf4OShqtQCKbKhaqD6ZdrvsXNIkTAqYiBRzkQl1QZPTqb3hEEAC0Xg==\n"
             "-----END PUBLIC KEY-----\n");
  const auto file = dir_ / "out" / "sealed";
  write_text(file, "earlier");
  // Three unusable key paths: a PEM with a DER body, a missing file and a folder. Each must throw
  // before the output is touched, while output problems in the next test answer false instead of
  // throwing.
  for (const std::string& pem : {der.string(), (dir_ / "missing.pem").string(),
                                 (dir_ / "out").string()}) {
    EXPECT_THROW(write_resume(file.string(), "content", pem), std::exception) << pem;
    EXPECT_EQ(folder_entries(dir_ / "out"), std::vector<std::string>{"sealed"}) << pem;
    // The earlier bytes must be unchanged after every failed attempt.
    EXPECT_EQ(read_bytes(file), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  }
}

TEST_F(ResumeSeal, AFileThatCannotBeCreatedAnswersFalse) {
  // A missing parent folder is not created and the call answers false.
  EXPECT_FALSE(write_resume((dir_ / "no" / "such" / "folder" / "f").string(), "x", pem_));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  // A path naming a folder fails with or without a trailing slash, and none of these calls leaves
  // an entry behind.
  EXPECT_FALSE(write_resume((dir_ / "out").string(), "x", pem_)) << "a folder is no file";
  EXPECT_FALSE(write_resume((dir_ / "out").string() + "/", "x", pem_));
  EXPECT_TRUE(folder_entries(dir_ / "out").empty());
  // Root ignores directory permissions, so the read-only case runs only for other users; the mode
  // is set back to 0700 so TearDown can remove the folder.
  if (::geteuid() != 0) {
    ::chmod((dir_ / "out").c_str(), 0500);
    EXPECT_FALSE(write_resume((dir_ / "out" / "f").string(), "x", pem_));
    ::chmod((dir_ / "out").c_str(), 0700);
  }
}

TEST_F(ResumeSeal, AWriteThatFailsPartWayLeavesTheEarlierFileWhole) {
  const auto file = dir_ / "out" / "sealed";
  const std::string earlier_content = "the earlier application";
  ASSERT_TRUE(write_resume(file.string(), earlier_content, pem_));
  const Bytes earlier = read_bytes(file);

  // A file-size limit makes the write stop part-way, as a full disk would.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ is ignored just above so that passing the size limit makes the write fail with an
  // error instead of ending the process; the old limit is saved and restored right after the call.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  // 4096 bytes is far below the sealed size of 20,000 random bytes, which barely compress, so the
  // write stops part-way.
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = write_resume(file.string(), random_text(20'000, 7), pem_);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  // The earlier file must be byte-for-byte intact and still open with the same key pair, and the
  // partial temporary file must be gone.
  EXPECT_EQ(read_bytes(file), earlier);
  EXPECT_EQ(folder_entries(dir_ / "out"), std::vector<std::string>{"sealed"})
      << "the temporary file was left behind";
  open_sealed(file, earlier_content);
}

// A record past 512 KiB is compressed in slices on several threads: the receiver must still
// find one zlib stream that inflates to the record.
TEST_F(ResumeSeal, IndependentToolsOpenTheFile) {
  // A missing tool fails the test rather than skipping it.
  if (std::system("command -v openssl >/dev/null && command -v python3 >/dev/null") != 0) {
    FAIL() << "openssl or python3 missing: scripts/install-deps installs both";
  }
  // The small record stays far below one slice, covering the unsliced path next to the large
  // record.
  std::string small = R"({"resume_doc":{"basic_info":{"name":"李四","photo":")";
  for (int i = 0; i < 200; ++i) small += "照片" + std::to_string(i * i);
  small += "\"}}}";
  // Photos as the page stores them: Base64 of JPEG bytes, barely compressible, beside text.
  std::string large = R"({"resume_doc":{"basic_info":{"name":"李四","photo":"data:image/jpeg;base64,)";
  // 256 is a multiple of 64, so taking each random byte modulo 64 picks every Base64 character
  // equally often.
  const std::string noise = random_text(1800000, 7);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (const char c : noise) large += alphabet[static_cast<unsigned char>(c) % 64];
  large += R"("},"resume":[)";
  // i * 7919 % 1000 varies the unit numbers, so the 20,000 entries are not one repeated string.
  for (int i = 0; i < 20000; ++i) large += R"({"unit":"单位)" + std::to_string(i * 7919 % 1000) + R"(","duty":"职务"},)";
  large += "{}]}}";
  // 2u << 20 is 2 MiB, which is four 512 KiB slices, so the record spans more than four.
  ASSERT_GT(large.size(), 2u << 20);  // four slices and more
  ::setenv("QV_SEAL_KEY", std::string(build_settings::seal_key).c_str(), 1);
  // QV_SEAL_KEY, set just above, passes the tag key to the script; it is removed after both
  // records.
  for (const std::string& content : {small, large}) {
    const auto file = dir_ / "out" / "sealed";
    const auto content_file = dir_ / "content.json";
    write_text(content_file, content);
    ASSERT_TRUE(write_resume(file.string(), content, pem_));
    const Bytes content_key = open_sealed(file, content);
    // The script is found under QV_SOURCE_DIR when that is set, otherwise relative to the working
    // directory.
    const std::string script =
        std::string(std::getenv("QV_SOURCE_DIR") ? std::getenv("QV_SOURCE_DIR") : ".") +
        "/tests/resume/check_sealed_file.py";
    // The script gets the sealed file, the plain content and the content key in hex; stderr is
    // merged so its messages reach the failure output.
    const std::string command = "python3 '" + script + "' '" + file.string() + "' '" +
                                content_file.string() + "' " + crypto::to_hex(content_key) + " 2>&1";
    std::string out;
    // Output is read until end of stream before pclose returns the exit status; if popen fails,
    // out stays empty and the check below fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0) << out;
    }
    // The script must print exactly ok followed by one newline.
    EXPECT_EQ(out, "ok\n") << content.size() << " bytes of content";
  }
  ::unsetenv("QV_SEAL_KEY");
}

}  // namespace
}  // namespace quorvane::resume
