#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "invoke_tool.hpp"

namespace {

using quorvane::testing::invoke;

TEST(InvokeTool, PrintsTheResolvedValueAsJson) {
  auto r = invoke("app_dir", "{}");
  EXPECT_EQ(r.status, 0);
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
  auto r = invoke("app_dir", "{not json");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not JSON"), std::string::npos);
}

}  // namespace
