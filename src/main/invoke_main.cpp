// quorvane-invoke NAME 'JSON': runs one named command without a window and
// prints the answer (exit 0) or the rejection text on standard error (exit 1).
// With '-' for JSON the arguments are read from standard input: one argument
// is capped at 128 KiB, and records with photos run to megabytes.
#include <cstdio>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>

#include "quorvane/main/dispatcher.hpp"
#include "quorvane/main/font_path.hpp"
#include "quorvane/main/process_signals.hpp"
#include "quorvane/shell/paths.hpp"

namespace {

std::string read_standard_input() {
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) text.append(buf, n);
  if (std::ferror(stdin)) throw std::runtime_error("cannot read standard input");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using quorvane::Json;
  quorvane::main::set_process_signals();
  if (argc != 3) {
    std::cerr << "usage: quorvane-invoke NAME 'JSON-ARGUMENTS' (or - to read them from standard input)\n";
    return 2;
  }
  Json args;
  try {
    args = quorvane::parse_json(std::string(argv[2]) == "-" ? read_standard_input() : std::string(argv[2]));
  } catch (const std::exception& e) {
    std::cerr << "quorvane-invoke: the arguments are not JSON: " << e.what() << '\n';
    return 2;
  }
  quorvane::main::setup_font_path(quorvane::shell::resource_dir());

  std::promise<std::pair<bool, Json>> answer;
  auto answered = answer.get_future();
  quorvane::main::dispatch_command(quorvane::shell::Invocation(
      argv[1], std::move(args),
      [&answer](bool ok, Json value) { answer.set_value({ok, std::move(value)}); }));
  auto [ok, value] = answered.get();
  if (ok) {
    std::cout << quorvane::dump_json(value) << '\n';
    return 0;
  }
  std::cerr << (value.is_string() ? value.get<std::string>() : value.dump()) << '\n';
  return 1;
}
