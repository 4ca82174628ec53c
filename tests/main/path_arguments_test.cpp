// Paths and URLs handed to the commands from outside, through the real program
// (quorvane-invoke): a NUL inside, a FIFO without a writer, an endless device
// or an oversized key file is refused at once, each in the command's own form.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "invoke_tool.hpp"
#include "quorvane/fakes/fake_receiver.hpp"
#include "quorvane/json/json.hpp"

namespace quorvane::main {
namespace {

namespace fs = std::filesystem;
using testing::invoke;


// A valid SM2 public key: the raw uncompressed point.
constexpr const char* kPublicKeyPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "BKY8Swl34L994CM9Gh11vF4Co3vfhBvuISaSJvE7oFtrN+3D5clr1B1EpCZFoJ+9\n"
    "x7bmFUbD0381pGl43xKDtao=\n"
    "-----END PUBLIC KEY-----\n";

const std::string kNulTail("\0tail", 5);

class PathArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qv-paths-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    pem_ = write("key.pem", kPublicKeyPem);
    fifo_ = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    // A key file padded past any sane size: 2 MiB of white space before the block.
    huge_pem_ = write("huge.pem", std::string(2 << 20, ' ') + kPublicKeyPem);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Every file the commands may have made is named in the test; nothing else appears.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string args(const Json& j) { return j.dump(); }

  fs::path dir_;
  std::string pem_, fifo_, huge_pem_;
};

TEST_F(PathArguments, KeyFilesThatAreNoSmallRegularFilesAreRefused) {
  const std::vector<std::string> keys = {fifo_, "/dev/zero", huge_pem_, pem_ + kNulTail};
  for (const auto& key : keys) {
    const auto key_read = invoke("sm2_read_key_pem_file_to_hex_string", args({{"filename", key}}), 20);
    EXPECT_EQ(key_read.status, 1) << key << ": " << key_read.out << key_read.err;
    EXPECT_NE(key_read.err.find("cannot read key file"), std::string::npos) << key_read.err;

    const std::string sealed = (dir_ / "sealed").string();
    const auto seal = invoke("write_resume",
                            args({{"filename", sealed}, {"content", "x"}, {"pemfile", key}}), 20);
    EXPECT_EQ(seal.status, 1) << key << ": " << seal.out << seal.err;
    EXPECT_NE(seal.err.find("cannot read key file"), std::string::npos) << seal.err;
    EXPECT_FALSE(fs::exists(sealed));
  }
  // The reason is named: a FIFO, a device and a large file each say what they are.
  EXPECT_NE(invoke("sm2_read_key_pem_file_to_hex_string", args({{"filename", fifo_}}), 20)
                .err.find("not a regular file"),
            std::string::npos);
  EXPECT_NE(invoke("sm2_read_key_pem_file_to_hex_string", args({{"filename", huge_pem_}}), 20)
                .err.find("larger than 1048576 bytes"),
            std::string::npos);
  // The same key in a small file reads.
  const auto good = invoke("sm2_read_key_pem_file_to_hex_string", args({{"filename", pem_}}), 20);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out.rfind("\"04a63c4b", 0), 0u) << good.out;
}

TEST_F(PathArguments, ANulInAnOutputPathIsRefusedAndNothingIsWritten) {
  // The shorter path the system would see must not come into being.
  const std::string pdf = (dir_ / "out.pdf").string();
  const auto made = invoke("generate_resume_pdf", args({{"filename", pdf + kNulTail}, {"content", "{}"}}), 60);
  ASSERT_EQ(made.status, 0) << made.err;
  const Json answer = parse_json(parse_json(made.out).get<std::string>());
  EXPECT_EQ(answer["result"], "error") << answer.dump();
  EXPECT_NE(answer["message"].get<std::string>().find("NUL"), std::string::npos) << answer.dump();

  const std::string sealed = (dir_ / "sealed").string();
  const auto seal = invoke(
      "write_resume", args({{"filename", sealed + kNulTail}, {"content", "x"}, {"pemfile", pem_}}), 20);
  EXPECT_EQ(seal.status, 0) << seal.err;
  EXPECT_EQ(seal.out, "false\n");

  const auto names = entries();
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "huge.pem", "key.pem"}));

  // Without the NUL both are written: the refusals above are the NUL's doing.
  const auto pdf_made = invoke("generate_resume_pdf", args({{"filename", pdf}, {"content", "{}"}}), 60);
  EXPECT_EQ(parse_json(parse_json(pdf_made.out).get<std::string>())["result"], "ok") << pdf_made.out;
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(invoke("write_resume", args({{"filename", sealed}, {"content", "x"}, {"pemfile", pem_}}), 20).out,
            "true\n");
  EXPECT_TRUE(fs::exists(sealed));
}

TEST_F(PathArguments, UploadRefusesABadFileAndANulInItsUrlOrPath) {
  fakes::FakeReceiver receiver;
  const std::string file = write("sealed", "sealed bytes");
  const Json headers = Json::object();

  for (const auto& path : {fifo_, std::string("/dev/zero"), file + kNulTail}) {
    const auto run = invoke("upload_file", args({{"url", receiver.url()}, {"filename", path}, {"headers", headers}}), 20);
    EXPECT_EQ(run.status, 1) << path << ": " << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
  }

  const auto cut = invoke("upload_file",
                         args({{"url", receiver.url() + kNulTail}, {"filename", file}, {"headers", headers}}), 20);
  ASSERT_EQ(cut.status, 0) << cut.err;
  const Json reply = parse_json(cut.out);
  EXPECT_EQ(reply["code"], 700) << reply.dump();
  EXPECT_NE(reply["data"]["error"].get<std::string>().find("NUL"), std::string::npos) << reply.dump();
  EXPECT_TRUE(receiver.requests().empty()) << "a request went out to the shortened URL";
}

TEST_F(PathArguments, DeeplyNestedRepliesAnswerAsMalformed) {
  const std::string file = write("sealed", "sealed bytes");
  const std::string closed = std::string(100'000, '[') + std::string(100'000, ']');
  for (const std::string& body : {std::string(100'000, '['), closed, std::string("1e400")}) {
    fakes::ReceiverOptions options;
    options.reply = {200, "application/json", body};
    fakes::FakeReceiver receiver(options);
    const auto run = invoke("upload_file",
                           args({{"url", receiver.url()}, {"filename", file}, {"headers", Json::object()}}), 30);
    ASSERT_EQ(run.status, 0) << body.substr(0, 16) << ": " << run.err;
    const Json reply = parse_json(run.out);
    EXPECT_EQ(reply["code"], 600) << body.substr(0, 16);
    EXPECT_EQ(reply["data"]["raw"], body);
  }
}

// Under a file-size limit (ulimit -f) the program is not killed by SIGXFSZ: the
// write fails, the command answers its failure form, and neither a temporary file
// nor a changed earlier file is left.
TEST_F(PathArguments, WritesPastTheFileSizeLimitAnswerTheirFailure) {
  const std::string sealed = write("sealed", "earlier sealed file");
  const std::string pdf = write("form.pdf", "earlier form");
  std::string content(64 * 1024, 'a');
  std::uint32_t state = 7;
  for (auto& c : content) c = static_cast<char>('a' + (state = state * 1103515245u + 12345u) % 26);
  constexpr unsigned long limit = 4096;

  const auto seal = testing::invoke_with_file_size_limit(
      "write_resume", args({{"filename", sealed}, {"content", content}, {"pemfile", pem_}}), limit, 30);
  EXPECT_EQ(seal.status, 0) << "ended by a signal? " << seal.err;
  EXPECT_EQ(seal.out, "false\n");

  const auto made =
      testing::invoke_with_file_size_limit("generate_resume_pdf", args({{"filename", pdf}, {"content", "{}"}}), limit, 60);
  ASSERT_EQ(made.status, 0) << "ended by a signal? " << made.err;
  const Json answer = parse_json(parse_json(made.out).get<std::string>());
  EXPECT_EQ(answer.dump(), R"({"result":"error","message":"Error: File too large"})");

  EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "form.pdf", "huge.pem", "key.pem", "sealed"}));
  const auto text_of = [](const std::string& path) {
    std::string text(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
  };
  EXPECT_EQ(text_of(sealed), "earlier sealed file");
  EXPECT_EQ(text_of(pdf), "earlier form");
}

}  // namespace
}  // namespace quorvane::main
