// Time of generate_resume_pdf on a full form with a 295 x 413 JPEG photo: the first call of the
// process (font read, parsed and compressed) and repeated calls, beside writing a file of the same
// size the same way (8 KiB buffered, written durably beside the target and renamed over it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane/pdf/generate_resume_pdf.hpp"
#include "quorvane/files/durable_file.hpp"
#include "quorvane/shell/json.hpp"
#include "test_support.hpp"

namespace {

std::string g_font;
std::string g_content;
std::string g_dir;
std::size_t g_size = 0;

std::string source_dir() {
  const char* s = std::getenv("QV_SOURCE_DIR");
  return s ? s : QV_DEFAULT_SOURCE_DIR;
}

void generate_once() {
  const std::string answer = quorvane::pdf::generate_resume_pdf(g_dir + "/form.pdf", g_content, g_font);
  if (answer.find("\"ok\"") == std::string::npos) {
    std::fprintf(stderr, "generate_resume_pdf failed: %s\n", answer.c_str());
    std::exit(1);
  }
}

void BM_GenerateResumePdfRepeated(benchmark::State& state) {
  for (auto _ : state) generate_once();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_size));
}

// Baseline: the same number of bytes written the way the form is written.
void BM_WriteSameSizeFile(benchmark::State& state) {
  const std::string data(g_size, 'x');
  const std::string target = g_dir + "/baseline.pdf";
  for (auto _ : state) {
    quorvane::files::write_file_durably(target, [&](int fd) {
      std::FILE* f = ::fdopen(::dup(fd), "wb");
      std::setvbuf(f, nullptr, _IOFBF, 8192);
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(g_size));
}

BENCHMARK(BM_GenerateResumePdfRepeated)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteSameSizeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  g_font = source_dir() + "/assets/NotoSerifSC-Regular.ttf";
  std::ifstream in(source_dir() + "/bench/pdf/full_resume.json");
  std::stringstream ss;
  ss << in.rdbuf();
  quorvane::Json doc = quorvane::Json::parse(ss.str());
  doc["basic_info"]["photo"] = quorvane::pdf::testing::data_url("image/jpeg", quorvane::pdf::testing::make_jpeg(295, 413, 80));
  g_content = doc.dump();
  g_dir = (std::filesystem::temp_directory_path() / ("qv-pdf-bench-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(g_dir);

  const auto t0 = std::chrono::steady_clock::now();
  generate_once();
  const auto t1 = std::chrono::steady_clock::now();
  g_size = std::filesystem::file_size(g_dir + "/form.pdf");
  std::printf("first call (font read, parsed, compressed): %.1f ms, file %zu bytes\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(), g_size);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_dir);
  return 0;
}
