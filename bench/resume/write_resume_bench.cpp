// write_resume on a realistic 2 MB record beside zlib level 9 on the same
// bytes, the floor below which sealing cannot go.
#include <unistd.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

double median_ms(int rounds, const std::function<void()>& once) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    once();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const fs::path dir = fs::temp_directory_path() / ("qv-bench-seal-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto keys = quorvane::crypto::sm2_generate_keypair_hex();
  const auto key = quorvane::crypto::sm2_public_key_from_hex(keys.first);
  const std::string pem = (dir / "public_key.pem").string();
  std::ofstream(pem) << "-----BEGIN PUBLIC KEY-----\n" << base64_point(key.point)
                     << "\n-----END PUBLIC KEY-----\n";
  const std::string record = realistic_record();
  const std::string sealed = (dir / "0123456789abcdef0123456789abcdef").string();

  bool ok = true;
  const double seal = median_ms(rounds, [&] { ok = quorvane::resume::write_resume(sealed, record, pem) && ok; });
  const double floor = median_ms(rounds, [&] {
    std::vector<Bytef> out(compressBound(record.size()));
    uLongf length = out.size();
    ::compress2(out.data(), &length, reinterpret_cast<const Bytef*>(record.data()), record.size(), 9);
  });
  const double library_zlib = median_ms(rounds, [&] {
    quorvane::crypto::zlib_compress(quorvane::crypto::as_bytes(record));
  });
  std::printf("record %.2f MB, sealed file %.2f MB, median of %d\n", record.size() / 1e6,
              static_cast<double>(fs::file_size(sealed)) / 1e6, rounds);
  std::printf("write_resume          %8.1f ms\n", seal);
  std::printf("zlib compress2 -9     %8.1f ms   (floor)\n", floor);
  std::printf("crypto zlib_compress  %8.1f ms\n", library_zlib);
  std::printf("ratio write_resume / zlib -9: %.2f\n", seal / floor);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
