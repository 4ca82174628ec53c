// The JSON reader and writer of the bridge and the store on what a backup of a
// large store sends through them, beside the library's own parse and dump of
// the same text (the work they replace); timed in turn, min / median / max.
//
//     bench_json [rounds]
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "common/timing.hpp"
#include "quorvane/json/json.hpp"

namespace {

using quorvane::Json;

std::string random_text(std::size_t size, std::string_view alphabet, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += alphabet[random() % alphabet.size()];
  return out;
}

// A store of 1000 candidates: short Chinese texts and a 36 kB Base64 photo each.
Json large_store() {
  Json store = Json::object();
  const std::string words = "张三李四王五北京大学法学院软件工程学士研究生";
  for (int i = 0; i < 1000; ++i) {
    const std::string hash = random_text(32, "0123456789abcdef", static_cast<unsigned>(i));
    Json rows = Json::array();
    for (int r = 0; r < 8; ++r) {
      rows.push_back({{"from_to", {1567267200000, 1593532800000}}, {"school", words.substr(0, 3 * (5 + r))},
                      {"major", "软件工程"}, {"witness", "王老师"}, {"height", 175.5}});
    }
    store[hash] = {{"resume_hash", hash},
                   {"created_time", 1700000000000 + i},
                   {"resume_doc",
                    {{"basic_info", {{"name", "张三"}, {"photo", "data:image/jpeg;base64," +
                                                                   random_text(36000, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", static_cast<unsigned>(i))}}},
                     {"curriculum_vitae", {{"rows", rows}}}}}};
  }
  return store;
}

// What the timed runs made, kept so that none of them is optimised away.
std::size_t kept = 0;

void check(bool same, const char* what) {
  if (!same) throw std::runtime_error(std::string("the two differ on ") + what);
}

void compare(const char* what, int rounds, const std::string& text, const Json& value, int indent) {
  std::printf("\n%s: %zu bytes of text\n", what, text.size());
  check(quorvane::parse_json(text) == Json::parse(text), what);
  check(quorvane::dump_json(value, indent) == value.dump(indent, ' ', false, Json::error_handler_t::replace), what);
  quorvane::bench::print_paired(
      "parse_json", "Json::parse",
      quorvane::bench::run_rounds(rounds, [&] { kept += quorvane::parse_json(text).size(); },
                                  [&] { kept += Json::parse(text).size(); }));
  quorvane::bench::print_paired(
      "dump_json", "Json::dump",
      quorvane::bench::run_rounds(
          rounds, [&] { kept += quorvane::dump_json(value, indent).size(); },
          [&] { kept += value.dump(indent, ' ', false, Json::error_handler_t::replace).size(); }));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 7;
  // The restore's call: a 40 MB backup as 80 MB of hex text.
  const Json message = {{"key", random_text(64, "0123456789abcdef", 1)},
                        {"cmd", "sm4_decrypt_string"},
                        {"args", {{"value", random_text(80'000'000, "0123456789abcdef", 2)}, {"key", "k"}}}};
  compare("a bridge message with 80 MB of hex", rounds, message.dump(), message, -1);
  // The store's entries and the pair list, compact; the store file, indented.
  const Json store = large_store();
  compare("a store of 1000 candidates, compact", rounds, store.dump(), store, -1);
  compare("the same store as its file writes it", rounds, store.dump(2), store, 2);
  return kept == 0;
}
