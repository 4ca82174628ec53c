// write_resume on a realistic 2 MB record beside zlib level 9 + SM4 of the same
// bytes (OpenSSL's EVP interface, fresh buffers), the work sealing cannot do
// without; the two are timed in turn, every figure min / median / max.
//
//     bench_write_resume [rounds]
#include <unistd.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/timing.hpp"
#include "quorvane/crypto/compress.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "quorvane/resume/write_resume.hpp"

namespace {

namespace fs = std::filesystem;

std::string base64_of_random(std::size_t bytes, unsigned seed) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(seed);
  std::string out;
  out.reserve(bytes * 4 / 3 + 4);
  for (std::size_t i = 0; i < bytes; i += 3) {
    const std::uint32_t n = random() & 0xFFFFFF;
    for (int k = 3; k >= 0; --k) out += alphabet[(n >> (6 * k)) & 63];
  }
  return out;
}

// A ResumeRecord as the page stores it: form sections of short Chinese texts
// and an ID photo plus life photos as base64 JPEG data (random bytes stand in
// for compressed image data).
std::string realistic_record() {
  std::string rows;
  for (int i = 0; i < 12; ++i) {
    if (i > 0) rows += ",";
    rows += R"({"start":1567267200000,"end":1593532800000,"school":"某某大学计算机科学与技术学院",)"
            R"("major":"软件工程","degree":"学士","witness":"王老师","remark":"第)" +
            std::to_string(i) + R"(段经历，担任学生干部，参与多个科研项目。"})";
  }
  std::string record =
      R"({"resume_hash":"0123456789abcdef0123456789abcdef","deliver_id":"","registration_id":"2024000123",)"
      R"("created_time":1700000000000,"updated_time":1700000999000,"public_key_name":"public_key.pem",)"
      R"("deliver_status":0,"deliver_time":0,"hardware_info":"{\"id\":\"0123\",\"mac_addresses\":[],\"ip_addresses\":[]}",)"
      R"("resume_doc":{"basic_info":{"name":"张三","gender":"男","nation":"汉族","photo":"data:image/jpeg;base64,)" +
      base64_of_random(120 * 1024, 1) + R"("},"curriculum_vitae":{"rows":[)" + rows +
      R"(]},"life_photos":{"rows":[)";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) record += ",";
    record += R"({"photo":"data:image/jpeg;base64,)" + base64_of_random(440 * 1024, 2 + i) + R"("})";
  }
  return record + "]}}}";
}

// The PEM body of a raw point, encoded by OpenSSL.
std::string base64_point(const std::array<std::uint8_t, 65>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()))));
  return out;
}

// The floor: compress2 at level 9, then SM4-ECB with PKCS#7 padding over the stream.
std::size_t zlib_and_sm4(const std::string& record, const std::uint8_t* key) {
  uLongf length = compressBound(static_cast<uLong>(record.size()));
  const auto z = std::make_unique_for_overwrite<Bytef[]>(length);
  if (::compress2(z.get(), &length, reinterpret_cast<const Bytef*>(record.data()), record.size(), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(length + 16);
  int n = 0, tail = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, key, nullptr) &&
                  EVP_EncryptUpdate(ctx, out.get(), &n, z.get(), static_cast<int>(length)) &&
                  EVP_EncryptFinal_ex(ctx, out.get() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("EVP SM4 failed");
  return static_cast<std::size_t>(n + tail);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 11;
  const fs::path dir = fs::temp_directory_path() / ("qv-bench-seal-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto keys = quorvane::crypto::sm2_generate_keypair_hex();
  const auto key = quorvane::crypto::sm2_public_key_from_hex(keys.first);
  const std::string pem = (dir / "public_key.pem").string();
  std::ofstream(pem) << "-----BEGIN PUBLIC KEY-----\n" << base64_point(key.point)
                     << "\n-----END PUBLIC KEY-----\n";
  const std::string record = realistic_record();
  const std::string sealed = (dir / "0123456789abcdef0123456789abcdef").string();

  const std::uint8_t key16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bool ok = true;
  std::size_t d_size = 0;
  const auto p = quorvane::bench::run_rounds(
      rounds, [&] { ok = quorvane::resume::write_resume(sealed, record, pem) && ok; },
      [&] { d_size = zlib_and_sm4(record, key16); });
  std::printf("record %.2f MB, sealed file %.3f MB (d %zu bytes); figures min / median / max\n", record.size() / 1e6,
              static_cast<double>(fs::file_size(sealed)) / 1e6, d_size);
  quorvane::bench::print_paired("write_resume", "zlib -9 + SM4", p);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
