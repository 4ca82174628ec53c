#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Run {
  int status;
  std::string out, err;
};

// Runs quorvane-invoke with the given arguments through the shell (single-quoted).
Run invoke(const std::string& name, const std::string& json) {
  auto dir = std::filesystem::temp_directory_path() / ("qv-invoke-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string cmd = quote(QV_INVOKE_PATH) + " " + quote(name) + " " + quote(json) + " >" +
                    (dir / "out").string() + " 2>" + (dir / "err").string();
  int status = std::system(cmd.c_str());
  auto slurp = [](const std::filesystem::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
      std::array<char, 4096> buf;
      for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) s.append(buf.data(), n);
      std::fclose(f);
    }
    return s;
  };
  Run r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
  std::filesystem::remove_all(dir);
  return r;
}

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
