/*
 * Runs the real program through the invoke helpers and checks its output contract. A resolved
 * value is printed as JSON plus a newline on standard output with exit status 0. A rejection's
 * text goes to standard error with status 1, and arguments that are not JSON give status 2. An
 * argument of "-" reads the JSON from standard input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "invoke_tool.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/json/json.hpp"

namespace {

using quorvane::testing::invoke;
using quorvane::testing::invoke_with_input;

TEST(InvokeTool, PrintsTheResolvedValueAsJson) {
  auto r = invoke("app_dir", "{}");
  EXPECT_EQ(r.status, 0);
  // app_dir answers with the folder holding the program, printed as a JSON string.
  EXPECT_EQ(r.out, "\"" + std::filesystem::path(QV_INVOKE_PATH).parent_path().string() + "\"\n");
  EXPECT_EQ(r.err, "");
}

TEST(InvokeTool, PrintsRejectionsOnStandardErrorAndExitsOne) {
  struct Case {
    const char* name;
    const char* json;
    const char* err;
  } cases[] = {
      {"nope", "{}", "command nope not found\n"},
      {"write_resume", "{}",
       "invalid args `filename` for command `write_resume`: command write_resume missing required key filename\n"},
      {"sm3_hash_string", R"({"value":5})",
       "invalid args `value` for command `sm3_hash_string`: invalid type: integer `5`, expected a string\n"},
  };
  for (const auto& c : cases) {
    auto r = invoke(c.name, c.json);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(InvokeTool, RefusesArgumentsThatAreNotJson) {
  // A dash with empty input is refused the same way as malformed JSON.
  for (const auto& [json, input] : {std::pair<std::string, std::string>{"{not json", ""}, {"-", "{not json"}, {"-", ""}}) {
    auto r = invoke_with_input("app_dir", json, input);
    EXPECT_EQ(r.status, 2) << json << " " << input;
    EXPECT_NE(r.err.find("not JSON"), std::string::npos) << r.err;
  }
}

// One argument is capped at 128 KiB; a record with photos is megabytes.
TEST(InvokeTool, ReadsTheArgumentsFromStandardInputForADash) {
  // 3 MiB of cycling letters, far above the 128 KiB cap on one argument, so it can only arrive
  // through standard input.
  std::string value(3 << 20, 'a');
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  auto r = invoke_with_input("sm3_hash_string", "-", quorvane::Json{{"value", value}}.dump());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\"" + quorvane::crypto::sm3_hash_hex(value) + "\"\n");
  // A single "-" inside the JSON text is no request to read the input.
  r = invoke_with_input("sm3_hash_string", R"({"value":"-"})", "ignored");
  EXPECT_EQ(r.out, "\"" + quorvane::crypto::sm3_hash_hex("-") + "\"\n");
}

}  // namespace
