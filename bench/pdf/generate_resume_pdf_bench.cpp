// generate_resume_pdf on a full form with a 295 x 413 JPEG photo, three ways:
// - cold: a fresh process that writes one form (the font's stream taken from the cache folder),
//   beside `cp` of that same form, and beside `dd conv=fsync` of it (a copy that reaches the
//   disk, as the form does), all spawned the same way;
// - first form ever: a fresh process with an empty cache folder (the font compressed and stored);
// - warm: repeated calls in one process, beside writing the same bytes the way the form is
//   written (a temporary file beside the target, flushed to the disk, renamed over it, the
//   folder flushed).
//
//     pdf_generate_bench [rounds]        (QV_SOURCE_DIR names the source tree; default: this one)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/timing.hpp"
#include "quorvane/files/durable_file.hpp"
#include "quorvane/pdf/generate_resume_pdf.hpp"
#include "quorvane/json/json.hpp"
#include "test_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qb = quorvane::bench;

std::string source_dir() {
  const char* s = std::getenv("QV_SOURCE_DIR");
  return s ? s : QV_DEFAULT_SOURCE_DIR;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool generate(const std::string& out, const std::string& content, const std::string& font, const std::string& cache) {
  const std::string answer = quorvane::pdf::generate_resume_pdf(out, content, font, cache);
  if (answer.find("\"ok\"") != std::string::npos) return true;
  std::fprintf(stderr, "generate_resume_pdf failed: %s\n", answer.c_str());
  return false;
}

// Runs a program to its end; exits the benchmark when it fails.
void run(std::vector<std::string> argv, bool search_path = false) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = search_path ? ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)
                             : ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
}

// Writes `bytes` the way the form is written.
void write_like_the_form(const std::string& bytes, const std::string& target) {
  quorvane::files::write_file_durably(target, [&](int fd) { quorvane::files::write_all(fd, bytes); });
}

}  // namespace

int main(int argc, char** argv) {
  // The child of a cold round: one form in a fresh process.
  if (argc == 6 && std::string(argv[1]) == "--one-form")
    return generate(argv[2], slurp(argv[3]), argv[4], argv[5]) ? 0 : 1;

  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 11;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string font = source_dir() + "/assets/NotoSerifSC-Regular.ttf";
  quorvane::Json doc = quorvane::Json::parse(slurp(source_dir() + "/bench/pdf/full_resume.json"));
  doc["basic_info"]["photo"] =
      quorvane::pdf::testing::data_url("image/jpeg", quorvane::pdf::testing::make_jpeg(295, 413, 80));
  const std::string content = doc.dump();

  const fs::path dir = fs::temp_directory_path() / ("qv-pdf-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string content_file = (dir / "content.json").string();
  std::ofstream(content_file, std::ios::binary) << content;
  const std::string cache = (dir / "cache").string();
  const std::string form = (dir / "form.pdf").string();
  const std::string copy = (dir / "copy.pdf").string();

  // The first form ever: nothing cached yet. Each round starts from an empty cache folder.
  std::vector<double> first;
  for (int i = 0; i < rounds; ++i) {
    fs::remove_all(dir / "empty-cache");
    first.push_back(qb::milliseconds_of(
        [&] { run({self, "--one-form", form, content_file, font, (dir / "empty-cache").string()}); }));
  }
  run({self, "--one-form", form, content_file, font, cache});  // fills the cache folder
  const std::string bytes = slurp(form);
  std::printf("form %zu bytes, font %ju bytes; figures min / median / max\n\n", bytes.size(),
              static_cast<std::uintmax_t>(fs::file_size(font)));

  std::printf("cold: a fresh process writing one form, beside cp of that form\n");
  // Each timed run is followed by sync(2): cp leaves its pages to be written later, and the disk
  // would still be busy with them in the run that follows.
  const auto settle = [] { ::sync(); };
  const qb::Paired cold = qb::run_rounds(
      rounds, [&] { run({self, "--one-form", form, content_file, font, cache}); },
      [&] { run({"cp", form, copy}, true); }, settle);
  qb::print_paired("generate_resume_pdf, fresh process", "cp of the form", cold);
  const qb::Paired cold_synced = qb::run_rounds(
      rounds, [&] { run({self, "--one-form", form, content_file, font, cache}); },
      [&] { run({"dd", "if=" + form, "of=" + copy, "bs=1M", "conv=fsync", "status=none"}, true); }, settle);
  qb::print_paired("generate_resume_pdf, fresh process", "dd conv=fsync of the form", cold_synced);
  qb::print_spread("first form ever (empty cache folder)", first);

  std::printf("\nwarm: repeated calls in one process, beside writing the same bytes as durably\n");
  if (!generate(form, content, font, cache)) return 1;
  const qb::Paired warm = qb::run_rounds(
      rounds * 4, [&] { generate(form, content, font, cache); },
      [&] { write_like_the_form(bytes, (dir / "baseline.pdf").string()); }, settle);
  qb::print_paired("generate_resume_pdf, warm", "writing the same bytes", warm);

  fs::remove_all(dir);
  return 0;
}
