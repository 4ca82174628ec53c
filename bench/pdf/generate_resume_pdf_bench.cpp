// generate_resume_pdf on a full form with a 295 x 413 JPEG photo, three ways:
// - cold: a fresh process that writes one form (the font's stream taken from the cache folder),
//   beside `cp` of that same form, and beside a durable copy of it in 1 MiB blocks (a temporary
//   file beside the target, flushed to the disk, renamed over it, the folder flushed: what the
//   form's own writing costs at the least), all spawned the same way;
// - first form ever: a fresh process with an empty cache folder (the font compressed and stored);
// - warm: repeated calls in one process, beside writing the same bytes as durably.
//
//     pdf_generate_bench [rounds] [--against OTHER]
//
// QV_SOURCE_DIR names the source tree (default: this one). With --against, OTHER is this program
// built from another tree: each figure is then also taken side by side with the same figure of
// OTHER, in turn and in the same run, so two builds compare on a busy machine.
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
#include "quorvane/files/input_file.hpp"
#include "quorvane/json/json.hpp"
#include "quorvane/pdf/generate_resume_pdf.hpp"
#include "test_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qb = quorvane::bench;

// Forms made in one process for each warm figure of a build given with --against.
constexpr int kWarmFormsPerProcess = 8;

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

// The child of a baseline round: `from` copied to `to` in 1 MiB blocks, as durably as the form.
bool durable_copy(const std::string& from, const std::string& to) {
  const quorvane::files::InputFile in(from);
  quorvane::files::write_file_durably(to, [&](int fd) {
    std::vector<std::uint8_t> block(1u << 20);
    for (std::uint64_t at = 0;;) {
      const std::size_t n = quorvane::files::read_at(in.fd(), block.data(), block.size(), at);
      if (n == 0) break;
      quorvane::files::write_all(fd, std::span(block.data(), n));
      at += n;
    }
  });
  return true;
}

// The child of a warm round of --against: one form untimed, then `count` forms, the median
// milliseconds of a form written to `result`.
bool warm_forms(int count, const std::string& result, const std::string& out, const std::string& content,
                const std::string& font, const std::string& cache) {
  if (!generate(out, content, font, cache)) return false;
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    bool ok = true;
    ms.push_back(qb::milliseconds_of([&] { ok = generate(out, content, font, cache); }));
    ::sync();
    if (!ok) return false;
  }
  std::ofstream(result) << qb::spread(ms).median;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The children of the rounds.
  if (args.size() == 5 && args[0] == "--one-form") return generate(args[1], slurp(args[2]), args[3], args[4]) ? 0 : 1;
  if (args.size() == 3 && args[0] == "--durable-copy") return durable_copy(args[1], args[2]) ? 0 : 1;
  if (args.size() == 7 && args[0] == "--warm-forms")
    return warm_forms(std::atoi(args[1].c_str()), args[2], args[3], slurp(args[4]), args[5], args[6]) ? 0 : 1;

  int rounds = 11;
  std::string other;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--against" && i + 1 < args.size())
      other = fs::canonical(args[++i]).string();
    else
      rounds = std::max(5, std::atoi(args[i].c_str()));
  }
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
  const std::string cache = (dir / "cache").string(), other_cache = (dir / "other-cache").string();
  const std::string form = (dir / "form.pdf").string();
  const std::string copy = (dir / "copy.pdf").string();
  // Each timed run is followed by sync(2): cp leaves its pages to be written later, and the disk
  // would still be busy with them in the run that follows.
  const auto settle = [] { ::sync(); };
  const auto one_form = [&](const std::string& program, const std::string& with_cache) {
    return [&, program, with_cache] { run({program, "--one-form", form, content_file, font, with_cache}); };
  };

  // The first form ever: nothing cached yet. Each round starts from an empty cache folder.
  const std::string empty = (dir / "empty-cache").string();
  const auto first_form = [&](const std::string& program) {
    return [&, program] {
      fs::remove_all(empty);
      run({program, "--one-form", form, content_file, font, empty});
    };
  };
  std::vector<double> first;
  for (int i = 0; i < rounds; ++i) first.push_back(qb::milliseconds_of(first_form(self)));
  run({self, "--one-form", form, content_file, font, cache});  // fills the cache folder
  if (!other.empty()) run({other, "--one-form", form, content_file, font, other_cache});
  const std::string bytes = slurp(form);
  std::printf("form %zu bytes, font %ju bytes; figures min / median / max\n\n", bytes.size(),
              static_cast<std::uintmax_t>(fs::file_size(font)));

  std::printf("cold: a fresh process writing one form, beside copies of that form\n");
  const qb::Paired cold = qb::run_rounds(rounds, one_form(self, cache), [&] { run({"cp", form, copy}, true); }, settle);
  qb::print_paired("generate_resume_pdf, fresh process", "cp of the form", cold);
  const qb::Paired cold_durable = qb::run_rounds(
      rounds, one_form(self, cache), [&] { run({self, "--durable-copy", form, copy}); }, settle);
  qb::print_paired("generate_resume_pdf, fresh process", "durable copy of the form, 1 MiB blocks", cold_durable);
  qb::print_spread("first form ever (empty cache folder)", first);

  std::printf("\nwarm: repeated calls in one process, beside writing the same bytes as durably\n");
  if (!generate(form, content, font, cache)) return 1;
  const qb::Paired warm = qb::run_rounds(
      rounds * 4, [&] { generate(form, content, font, cache); },
      [&] { write_like_the_form(bytes, (dir / "baseline.pdf").string()); }, settle);
  qb::print_paired("generate_resume_pdf, warm", "writing the same bytes", warm);

  if (!other.empty()) {
    std::printf("\nthis build beside %s, in turn\n", other.c_str());
    qb::print_paired("fresh process, this build", "fresh process, the other",
                     qb::run_rounds(rounds, one_form(self, cache), one_form(other, other_cache), settle));
    qb::print_paired("first form ever, this build", "first form ever, the other",
                     qb::run_rounds(rounds, first_form(self), first_form(other), settle));
    // A warm figure is the median of kWarmFormsPerProcess forms in one process of each build.
    const std::string result = (dir / "warm.txt").string();
    const auto warm_of = [&](const std::string& program, const std::string& with_cache) {
      run({program, "--warm-forms", std::to_string(kWarmFormsPerProcess), result, form, content_file, font,
           with_cache});
      return std::stod(slurp(result));
    };
    qb::Paired warm_pair;
    for (int i = 0; i < rounds; ++i) {
      double mine = 0, theirs = 0;
      if (i % 2 == 0) {
        mine = warm_of(self, cache);
        theirs = warm_of(other, other_cache);
      } else {
        theirs = warm_of(other, other_cache);
        mine = warm_of(self, cache);
      }
      warm_pair.subject.push_back(mine);
      warm_pair.baseline.push_back(theirs);
      warm_pair.ratio.push_back(mine / theirs);
    }
    qb::print_paired("warm (median of " + std::to_string(kWarmFormsPerProcess) + "), this build", "warm, the other",
                     warm_pair);
  }

  fs::remove_all(dir);
  return 0;
}
