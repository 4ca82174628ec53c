/*
 * Tests the shell services a page reaches: what the opener, HTTP and path scopes allow, how paths
 * are joined and resolved, how local file URLs encode paths and refuse foreign requests, and how
 * bridge messages are checked against a per-run key. FileService is run through reads and writes
 * at their limits, with writes going through a flushed temporary that is renamed over the target.
 * A helper runs each service call on its own thread, so a call blocked on a FIFO can be freed by
 * opening the other end. DialogScript is checked to answer scripted dialogs in order and to log
 * each request.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "common/bridge_message.hpp"
#include "common/dialog_script.hpp"
#include "common/file_service.hpp"
#include "common/local_file_url.hpp"
#include "common/paths_service.hpp"
#include "common/scope.hpp"
#include "common/service_error.hpp"
#include "durable_calls_recorder.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/shell/paths.hpp"
#include "temp_folder_test.hpp"

namespace quorvane::shell {
namespace {

namespace fs = std::filesystem;

TEST(OpenerScope, OnlyWebUrlsAndPdfFiles) {
  const std::string safe = R"(^(https?://.+|.+\.[pP][dD][fF])$)";
  struct Case {
    const char* target;
    bool allowed;
  } cases[] = {
      {"https://example.org/policy", true}, {"http://127.0.0.1:8080/x", true},
      {"/home/u/Documents/110101199001011234.pdf", true}, {"/tmp/A.PDF", true},
      {"file:///etc/passwd", false}, {"/usr/bin/xterm", false}, {"pdf", false},
      {"/tmp/pdf/evil.sh", false}, {"javascript:alert(1)//http://x", false},
      {"ftp://x/y.txt", false}, {"/tmp/x.pdf.desktop", false}, {"", false},
      {"smb://host/share/a.pdf", false}, {"file:///tmp/a.pdf", false}, {"relative/a.pdf", false},
  };
  for (const auto& c : cases) {
    // An empty refusal means allowed; the target is streamed so a failing case names itself.
    EXPECT_EQ(opener_refusal(safe, c.target).empty(), c.allowed) << c.target;
  }
  EXPECT_NE(opener_refusal(safe, "/usr/bin/xterm").find("/usr/bin/xterm"), std::string::npos);
  // The handler takes a C string: it would open only what comes before a NUL.
  for (const std::string& target : {std::string("https://example.org/\0/x", 23), std::string("/tmp/a\0.pdf", 11)}) {
    // The length constructor keeps the NUL inside the string; such a target is refused with the
    // usual prefix, and the refusal names the NUL.
    EXPECT_EQ(opener_refusal(safe, target).rfind("not allowed to open ", 0), 0u) << target.size();
    EXPECT_NE(opener_refusal(safe, target).find("NUL"), std::string::npos);
  }
}

TEST(HttpScope, WebSchemesOnly) {
  std::vector<std::string> allow{"http://*", "https://*"};
  EXPECT_TRUE(http_refusal(allow, "http://127.0.0.1:9/a/b?c=d").empty());
  EXPECT_TRUE(http_refusal(allow, "HTTPS://example.org/").empty());
  EXPECT_FALSE(http_refusal(allow, "file:///etc/passwd").empty());
  EXPECT_FALSE(http_refusal(allow, "gopher://x").empty());
  EXPECT_FALSE(http_refusal({"https://*"}, "http://x/").empty());
}

TEST(Glob, PathPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"**", "/a/b/c", true},      {"/**/*", "/a/b", true},     {"/**/*", "/a", true},
      {"*", "/a/b", false},        {"*", "abc", true},          {"/tmp/*.pdf", "/tmp/x.pdf", true},
      {"/tmp/*.pdf", "/tmp/d/x.pdf", false}, {"/tmp/**/x", "/tmp/x", true}, {"a?c", "abc", true},
      {"a?c", "a/c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
  // With false as third argument, "*" also crosses "/", which is how URL patterns match whole
  // paths and queries.
  EXPECT_TRUE(glob_match("http://*", "http://h/p/q", false));
  // The second root is the one "$DOCUMENT" expands to.
  const ScopeRoots roots{"/opt/q", "/home/u/Documents"};
  EXPECT_TRUE(path_in_scope({"$DOCUMENT/**"}, {}, roots, "/home/u/Documents/a.pdf"));
  EXPECT_FALSE(path_in_scope({"$DOCUMENT/**"}, {}, roots, "/etc/passwd"));
  // A deny pattern wins over an allow pattern that also matches.
  EXPECT_FALSE(path_in_scope({"**"}, {"/etc/**"}, roots, "/etc/passwd"));
}

TEST(Paths, JoinAndDocuments) {
  EXPECT_EQ(join_paths({"/home/u/Documents", "110.pdf"}), "/home/u/Documents/110.pdf");
  EXPECT_EQ(join_paths({"/a/", "b/", "c"}), "/a/b/c");
  // Empty parts are skipped and ".." is applied to the text, so "/a" then "../b" gives "/b".
  EXPECT_EQ(join_paths({"/a", "", "../b"}), "/b");
  // An absolute part replaces everything joined before it.
  EXPECT_EQ(join_paths({"/a", "/abs"}), "/abs");
  EXPECT_EQ(join_paths({}), "");
  // What follows a NUL would be dropped when the path reaches the system.
  EXPECT_THROW(join_paths({"/home/u/Documents", std::string("a\0b.txt", 7)}), ServiceError);
  // A NUL in any part is refused with a ServiceError, whether in the first part or a later one.
  EXPECT_THROW(join_paths({std::string("/etc\0", 5), "hostname"}), ServiceError);
  // A non-empty first argument is taken as the documents folder; a null or empty one falls back to
  // the home folder's "Documents".
  EXPECT_EQ(documents_dir("/x/Docs", "/home/u"), fs::path("/x/Docs"));
  EXPECT_EQ(documents_dir(nullptr, "/home/u"), fs::path("/home/u/Documents"));
  EXPECT_EQ(documents_dir("", "/home/u"), fs::path("/home/u/Documents"));
}

// app_cache_dir takes XDG_CACHE_HOME only when it is absolute and non-empty, otherwise HOME plus
// ".cache", and gives an empty path when neither is usable.
TEST(Paths, CacheFolderOfTheApplication) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/cache", "/home/u", "/x/cache/velmora-2024"},
      {"relative/cache", "/home/u", "/home/u/.cache/velmora-2024"},  // a relative one is ignored
      {"", "/home/u", "/home/u/.cache/velmora-2024"},
      {nullptr, "/home/u", "/home/u/.cache/velmora-2024"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // Both variables are set or unset in every case, so no value carries over from the case
    // before.
    c.xdg ? ::setenv("XDG_CACHE_HOME", c.xdg, 1) : ::unsetenv("XDG_CACHE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(app_cache_dir("velmora-2024").string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

class RuntimeFolderTest : public files::testing::TempFolderTest {};

// user_runtime_dir accepts XDG_RUNTIME_DIR only when it names an existing folder of the user's own
// with mode 0700; a link to such a folder counts.
TEST_F(RuntimeFolderTest, OnlyAFolderOfTheUsersOwnThatNobodyElseMayEnterIsOne) {
  const fs::path own = dir_ / "own", open_to_all = dir_ / "open", file = dir_ / "file", theirs = dir_ / "theirs";
  fs::create_directory(own);
  fs::permissions(own, fs::perms{0700});
  fs::create_directory(open_to_all);
  fs::permissions(open_to_all, fs::perms{0755});
  std::ofstream(file).put('x');
  fs::permissions(file, fs::perms{0700});
  fs::create_directory_symlink(own, dir_ / "link");
  // Only root can hand a folder to another user; without root that case finds nothing there, which
  // is refused as well.
  const bool root = ::geteuid() == 0;
  if (root) {
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms{0700});
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  const struct {
    std::optional<std::string> xdg;  // nothing: unset
    bool is_one;
  } cases[] = {
      {own.string(), true},
      {(dir_ / "link").string(), true},
      {std::nullopt, false},
      {"", false},
      {"relative", false},
      {(dir_ / "missing").string(), false},
      {open_to_all.string(), false},
      {file.string(), false},
      {theirs.string(), false},  // as root; otherwise just missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    c.xdg ? ::setenv("XDG_RUNTIME_DIR", c.xdg->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    const auto found = user_runtime_dir();
    EXPECT_EQ(found.has_value(), c.is_one);
    if (found) {
      // The answer is the variable's path as written, so the link case gets the link's path, not
      // its target.
      EXPECT_EQ(*found, fs::path(*c.xdg));
    }
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(LocalFileUrl, RoundTripAndContentTypes) {
  const std::string path = "/home/u/Documents/申请 #1?.pdf";
  // The host part is carried as given; the path is escaped so that a space, "#" and "?" cannot end
  // or split the URL.
  std::string url = local_file_url("0f1e2d3c", path);
  EXPECT_EQ(url.rfind("qvfile://0f1e2d3c/", 0), 0u);
  EXPECT_EQ(url.find(' '), std::string::npos);
  EXPECT_EQ(url.find('#'), std::string::npos);
  // local_file_path takes only what follows the host, and must give back the exact path, non-ASCII
  // characters included.
  auto back = local_file_path(url.substr(std::string("qvfile://0f1e2d3c").size()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->string(), path);
  // Refused: a decoded path that is not absolute, an escape cut short, and an escaped NUL.
  EXPECT_FALSE(local_file_path("/relative%2Fx").has_value());
  EXPECT_FALSE(local_file_path("/%2Fa%2").has_value());
  EXPECT_FALSE(local_file_path("/%2Fa%00b").has_value());
  // Left as written: ".." after a link leads where the link's target has its parent.
  EXPECT_EQ(local_file_path("/%2Fd%2Flink%2F..%2Fx.pdf")->string(), "/d/link/../x.pdf");
  // The content type follows the extension in any case; a path without one gets the generic binary
  // type.
  EXPECT_EQ(content_type_for("/x/Y.PDF"), "application/pdf");
  EXPECT_EQ(content_type_for("/x/a.png"), "image/png");
  EXPECT_EQ(content_type_for("/x/noext"), "application/octet-stream");
}

// local_file_refusal gives nothing when a request is served: the host must equal this run's host
// exactly, the origin must be empty or the page's, and the referer must be empty, the page, or a
// file URL of the same host.
TEST(LocalFileUrl, OnlyThisRunsUrlsFromThePageOrItsOwnFilesAreServed) {
  const std::string host = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  const std::string page = "quorvane://app";
  const std::string url = local_file_url(host, "/home/u/Documents/a.png");
  struct Case {
    const char* what;
    std::string uri, origin, referer;
    bool served;
  } cases[] = {
      {"an image or frame load: no headers", url, "", "", true},
      {"a fetch of the page", url, page, page + "/index.html#/check", true},
      {"a file's own relative load", url, "", "qvfile://" + host + "/%2Fhome%2Fu%2Fx.html", true},
      {"the host of another run", local_file_url("00000000000000000000000000000000", "/a.png"), "", "", false},
      {"no host", "qvfile:///%2Fa.png", "", "", false},
      {"a longer host", local_file_url(host + "0", "/a.png"), "", "", false},
      {"a foreign frame's fetch", url, "", "http://127.0.0.1:8000/frame", false},
      {"a foreign origin", url, "https://evil.example", "", false},
      {"an opaque origin", url, "null", "", false},
      {"the page's origin as a user name", url, "", "https://quorvane://app@evil.example/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!local_file_refusal(c.uri, c.origin, c.referer, host, page).has_value(), c.served) << c.what;
  }
  // With no host set, even a URL whose host is empty is refused.
  EXPECT_TRUE(local_file_refusal(local_file_url("", "/a.png"), "", "", "", page).has_value()) << "no host set";
}

TEST(BridgeMessage, KeyIsCheckedOnEveryMessage) {
  const std::string key = make_bridge_key();
  // The key has 64 characters and differs on each call.
  EXPECT_EQ(key.size(), 64u);
  EXPECT_NE(key, make_bridge_key());

  auto good = parse_bridge_message(Json{{"key", key}, {"cmd", "app_dir"}, {"args", {{"a", 1}}}}.dump(), key);
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(good));
  EXPECT_EQ(std::get<BridgeMessage>(good).cmd, "app_dir");
  EXPECT_EQ(std::get<BridgeMessage>(good).args, Json({{"a", 1}}));

  auto no_args = parse_bridge_message(Json{{"key", key}, {"cmd", "x"}}.dump(), key);
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(no_args));
  // A message without "args" gets an empty object rather than null.
  EXPECT_EQ(std::get<BridgeMessage>(no_args).args, Json::object());

  // Each of these gives an error string: a missing, shortened or non-string key, a missing
  // command, a JSON array, and text that is not JSON.
  for (const std::string& bad : {Json{{"cmd", "x"}}.dump(), Json{{"key", key.substr(1)}, {"cmd", "x"}}.dump(),
                                 Json{{"key", 5}, {"cmd", "x"}}.dump(), Json{{"key", key}}.dump(),
                                 std::string("[1]"), std::string("not json")}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_bridge_message(bad, key))) << bad;
  }
  // An empty key is refused even when the expected key is empty too.
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_bridge_message(Json{{"key", ""}, {"cmd", "x"}}.dump(), "")));
}

TEST(BridgeMessage, ArgumentsNestedBeyondTheLimitAreRefused) {
  const std::string key = make_bridge_key();
  const auto message = [&key](int depth) {
    // Builds a message whose "args" is depth empty arrays nested inside one another.
    return R"({"key":")" + key + R"(","cmd":"x","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The message object is one level itself.
  auto deepest = parse_bridge_message(message(max_json_depth - 1), key);
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(deepest));
  // Nested empty arrays dump as one "[" and one "]" per level, so 2 × depth characters.
  EXPECT_EQ(std::get<BridgeMessage>(deepest).args.dump().size(), 2u * (max_json_depth - 1));
  // One level more is refused, and so is a very deep input, both with the same text as for a
  // message that is not an object.
  for (int depth : {max_json_depth, 100'000}) {
    auto refused = parse_bridge_message(message(depth), key);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << depth;
    EXPECT_EQ(std::get<std::string>(refused), "bridge message is not a JSON object");
  }
}

TEST(BridgeMessage, OriginsAndRoutes) {
  // uri_origin keeps scheme, host and port, lower-casing the first two, drops any fragment and
  // path, and gives empty for a URI with no authority.
  EXPECT_EQ(uri_origin("quorvane://app/index.html#/commitment"), "quorvane://app");
  EXPECT_EQ(uri_origin("HTTP://LocalHost:1420/"), "http://localhost:1420");
  // User info before "@" is dropped, so the host is the one after it.
  EXPECT_EQ(uri_origin("https://user@evil.example/quorvane://app"), "https://evil.example");
  EXPECT_EQ(uri_origin("about:blank"), "");
  // route_of splits at "|" into target and operation; without "|" the target is empty and the
  // whole command is the operation.
  EXPECT_EQ(route_of("shell|fs.readFile").target, "shell");
  EXPECT_EQ(route_of("shell|fs.readFile").operation, "fs.readFile");
  EXPECT_EQ(route_of("store|get").target, "store");
  EXPECT_EQ(route_of("app_dir").target, "");
  EXPECT_EQ(route_of("app_dir").operation, "app_dir");
}

class FilesTest : public files::testing::TempFolderTest {
 protected:
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Sorted so comparisons do not depend on the order the folder lists its entries.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FilesTest, ReadWriteTextAndBytes) {
  // The "**" allow pattern with no deny patterns lets every absolute path through.
  FileService files({"**"}, {}, dir_);
  auto p = dir_ / "a.txt";
  EXPECT_FALSE(files.exists(p));
  files.write_text(p, "配置 ok");
  EXPECT_TRUE(files.exists(p));
  EXPECT_EQ(files.read_text(p), "配置 ok");
  const std::string bytes("\0\xff\x80\n", 4);
  files.write_bytes(dir_ / "b.bin", bytes);
  EXPECT_EQ(files.read_bytes(dir_ / "b.bin"), bytes);
  // Bytes that read_bytes returns intact are refused by read_text as not UTF-8.
  EXPECT_THROW(files.read_text(dir_ / "b.bin"), ServiceError);  // not UTF-8
}

TEST_F(FilesTest, ErrorsNameThePathAndTheReason) {
  FileService files({"**"}, {}, dir_);
  try {
    files.read_text(dir_ / "missing.json");
    FAIL();
  } catch (const ServiceError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find((dir_ / "missing.json").string()), std::string::npos) << m;
    // The error carries the path and the system's error number; 2 is the one for a missing file.
    EXPECT_NE(m.find("os error 2"), std::string::npos) << m;
  }
  // Missing parent folders are not created for a write.
  EXPECT_THROW(files.write_text(dir_ / "no" / "such" / "x", "x"), ServiceError);
  EXPECT_THROW(files.read_bytes(dir_), ServiceError);
  // A relative path is refused, even by exists.
  EXPECT_THROW(files.exists("relative.txt"), ServiceError);
  FileService denied({"**"}, {(dir_ / "**").string()}, dir_);
  EXPECT_THROW(denied.write_text(dir_ / "x", "x"), ServiceError);
  // A denied write is refused before anything is created.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(FilesTest, APathHoldingNulIsRefusedAndNothingIsWritten) {
  FileService files({"**"}, {}, dir_);
  const fs::path cut = dir_ / std::string("a\0b.txt", 7);
  // The refusal shows the NUL as the two characters "\0" and names the whole path.
  const std::string refusal = "path must not hold a NUL character: " + dir_.string() + "/a\\0b.txt";
  // Each of the five calls is refused with the same text, writes and reads alike.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { files.write_text(cut, "x"); }, [&] { files.write_bytes(cut, "x"); }, [&] { files.exists(cut); },
           [&] { files.read_text(cut); }, [&] { files.read_bytes(cut); }}) {
    try {
      call();
      ADD_FAILURE() << "no refusal";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.what(), refusal);
    }
  }
  // No file was created under the part of the name before the NUL.
  EXPECT_TRUE(names(dir_).empty()) << "the write went to " << names(dir_).front();
}

// What a check of the scope answers: "allowed", or the refusal's text.
std::string check_answer(const FileService& files, const fs::path& path, Access access) {
  try {
    // A read is probed through exists and a write through a real write of "picked", so an allowed
    // write check leaves that file behind.
    access == Access::read ? (void)files.exists(path) : files.write_text(path, "picked");
    return "allowed";
  } catch (const ServiceError& e) {
    return e.what();
  }
}

TEST_F(FilesTest, APickIsAdmittedAsWhatItResolvedToWhenPicked) {
  // An empty scope allows nothing, so only picks admitted later pass.
  FileService files(PathScope({}, {}));
  const FileService copy = files;  // as each queued call holds it
  fs::create_directories(dir_ / "backups");
  fs::create_directories(dir_ / "elsewhere");
  const fs::path bak = dir_ / "backups" / "backup-20240105.bak", restore = dir_ / "backups" / "restore.bak";
  std::ofstream(restore) << "backup";
  // The copy is made before any admission, yet later checks through it see the picks, so copies
  // share what admit_picked records.
  EXPECT_NE(check_answer(copy, bak, Access::write), "allowed") << "nothing is picked yet";

  files.admit_picked(bak, Access::write);     // a save dialog's new file
  files.admit_picked(restore, Access::read);  // an open dialog's
  // A relative pick and one holding a NUL are taken without an exception and admit nothing.
  files.admit_picked("relative.bak", Access::write);
  files.admit_picked(dir_ / std::string("x\0.bak", 6), Access::write);
  EXPECT_EQ(check_answer(copy, bak, Access::write), "allowed");
  // A pick admitted for writing may also be read; one admitted for reading may not be written.
  EXPECT_EQ(check_answer(copy, bak, Access::read), "allowed");
  EXPECT_EQ(check_answer(copy, restore, Access::read), "allowed");
  EXPECT_EQ(check_answer(copy, restore, Access::write), "path not allowed on the configured scope: " + restore.string());
  // A pick admits only its own file, not others in the same folder, whether they exist or not.
  EXPECT_EQ(check_answer(copy, dir_ / "backups" / "other.bak", Access::read),
            "path not allowed on the configured scope: " + (dir_ / "backups" / "other.bak").string());
  EXPECT_EQ(check_answer(copy, dir_ / "backups" / "x", Access::read),
            "path not allowed on the configured scope: " + (dir_ / "backups" / "x").string());
  // The check compares resolved targets, so a path that goes through ".." to the picked file still
  // passes.
  EXPECT_EQ(check_answer(copy, dir_ / "elsewhere" / ".." / "backups" / "backup-20240105.bak", Access::write), "allowed")
      << "the same target by another name";

  // Saving where an open dialog picked before makes it writable.
  files.admit_picked(restore, Access::write);
  // A later write pick widens an earlier read pick of the same file.
  EXPECT_EQ(check_answer(copy, restore, Access::write), "allowed");

  // The picked name made a link to elsewhere afterwards: not what was picked.
  fs::remove(bak);
  fs::create_symlink(dir_ / "elsewhere" / "x.bak", bak);
  // The target is resolved again at each check and compared with what it resolved to when picked;
  // here it now leads elsewhere, so the write is refused and nothing is made there.
  EXPECT_EQ(check_answer(copy, bak, Access::write), "path not allowed on the configured scope: " + bak.string());
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "x.bak"));
  // Its folder moved, and a link left in its place: neither.
  fs::rename(dir_ / "backups", dir_ / "elsewhere" / "backups");
  fs::create_directory_symlink(dir_ / "elsewhere" / "backups", dir_ / "backups");
  // Moving the folder changes what the picked path resolved to, even though a link makes the same
  // name reach the same file.
  EXPECT_EQ(check_answer(copy, restore, Access::read), "path not allowed on the configured scope: " + restore.string());
}

TEST_F(FilesTest, TargetsResolveAsTheSystemFindsThem) {
  fs::create_directories(dir_ / "x" / "y");
  fs::create_directories(dir_ / "a");
  std::ofstream(dir_ / "file") << "x";
  fs::create_directory_symlink("../x/y", dir_ / "a" / "b");    // relative
  fs::create_directory_symlink(dir_ / "x", dir_ / "abs");       // absolute
  fs::create_symlink("x/none/new.txt", dir_ / "dangling");     // leads to nothing yet
  fs::create_symlink("loop2", dir_ / "loop1");
  fs::create_symlink("loop1", dir_ / "loop2");
  const std::string d = dir_.string();
  struct Case {
    std::string path, target;  // target: empty for an error
    std::errc error;
  } cases[] = {
      {d + "/a/b/../c", d + "/x/c", {}},  // ".." of the link's target, not "a/c"
      {d + "/a/b/z.pdf", d + "/x/y/z.pdf", {}},
      {d + "/abs/y/", d + "/x/y", {}},
      {d + "/abs/../a/./b", d + "/x/y", {}},
      {d + "/dangling", d + "/x/none/new.txt", {}},
      {d + "/none/x/../../file", d + "/file", {}},  // not there: taken as written
      {d + "/file/x", d + "/file/x", {}},
      {"/..", "/", {}},
      {d + "/loop1", "", std::errc::too_many_symbolic_link_levels},
      {"relative/x", "", std::errc::invalid_argument},
      {d + std::string("/a\0b", 4), "", std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    const fs::path target = resolve_target(c.path, ec);
    // On error the target is empty, and on success the error code is clear.
    EXPECT_EQ(target.string(), c.target) << c.path;
    EXPECT_EQ(ec, c.error == std::errc{} ? std::error_code() : std::make_error_code(c.error)) << c.path;
  }
}

TEST_F(FilesTest, APlaceholderFolderIsTakenLiterally) {
  // A glob character in the user's folder names matches only itself.
  fs::create_directories(dir_ / "Do*");
  fs::create_directories(dir_ / "Dox");
  // The first root is the resource folder, left empty here; the document folder's name holds a
  // "*".
  FileService files(PathScope({{"$DOCUMENT/**"}, {"$RESOURCE/**"}, {}}, {{}, dir_ / "Do*"}));
  EXPECT_EQ(check_answer(files, dir_ / "Do*" / "a.pdf", Access::write), "allowed");
  // The "*" in the folder name matches only itself, so "Dox" is not inside the scope.
  EXPECT_NE(check_answer(files, dir_ / "Dox" / "a.pdf", Access::write), "allowed");
  // "$RESOURCE" with an empty root matches nothing, not even for reading.
  EXPECT_NE(check_answer(files, dir_ / "Dox" / "a.pdf", Access::read), "allowed") << "an unknown resource folder";
  EXPECT_NE(check_answer(files, dir_ / "Do*", Access::read), "allowed") << "the folder itself";
  // A folder made while running counts once it is there.
  FileService later(PathScope({{"$DOCUMENT/**"}, {}, {}}, {{}, dir_ / "Documents"}));
  EXPECT_EQ(check_answer(later, dir_ / "Documents" / "a.pdf", Access::read), "allowed");
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "Documents");
  EXPECT_EQ(check_answer(later, dir_ / "Documents" / "a.pdf", Access::write), "allowed");
  // Once that folder is a link, the write passes and lands in the link's target.
  EXPECT_TRUE(fs::exists(dir_ / "real" / "a.pdf"));
}

// What a call of the page's file service answers ("done" or its error text), or
// "waits" when it does not answer at once (a FIFO without a writer or reader, a
// device); then `other_end` opens the FIFO's other side to let the call go.
std::string answer_of(const std::function<void()>& service_call, const fs::path& path, int other_end) {
  // The call runs on its own thread; a call still running after 10 seconds is taken to be blocked
  // opening a FIFO or device.
  auto call = std::async(std::launch::async, [&] {
    try {
      service_call();
      return std::string("done");
    } catch (const ServiceError& e) {
      return std::string(e.what());
    }
  });
  if (call.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return call.get();
  ::signal(SIGPIPE, SIG_IGN);  // a writer let go finds no reader
  // Opened without blocking so this thread cannot hang too; the open may fail, leaving nothing to
  // close.
  const int fd = ::open(path.c_str(), other_end | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  // Waits for the freed call to end, since the lambda refers to this function's arguments.
  call.wait();
  return "waits";
}

std::string read_refusal(const FileService& files, const fs::path& path, bool text) {
  // A read blocked opening a FIFO waits for a writer, so the writing end is the one opened to free
  // it.
  return answer_of([&] { text ? (void)files.read_text(path) : (void)files.read_bytes(path); }, path, O_WRONLY);
}

std::string write_refusal(const FileService& files, const fs::path& path) {
  // A write blocked opening a FIFO waits for a reader, so the reading end is opened instead.
  return answer_of([&] { files.write_bytes(path, "new backup"); }, path, O_RDONLY);
}

TEST_F(FilesTest, ReadsRefuseAtOnceWhatIsNoRegularFileOrTooLarge) {
  FileService files({"**"}, {}, dir_);
  const fs::path fifo = dir_ / "config.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: past the limit without taking the disk space.
  const fs::path huge = dir_ / "huge.bak";
  std::ofstream(huge).close();
  // Extends the empty file to one byte past the limit without writing data.
  fs::resize_file(huge, page_read_limit + 1);
  struct Case {
    fs::path path;
    std::string reason;
  } cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {huge, "larger than " + std::to_string(page_read_limit) + " bytes"},
      {dir_, "is a directory"},
  };
  for (const auto& c : cases) {
    // Both read_text and read_bytes must be refused with the same text.
    for (bool text : {true, false}) {
      const std::string m = read_refusal(files, c.path, text);
      // A refusal rather than "waits" shows that the FIFO and the device were not opened to wait
      // for a writer.
      EXPECT_EQ(m, "failed to read file at path: " + c.path.string() + " with error: " + c.reason)
          << (text ? "readTextFile " : "readFile ") << c.path;
    }
  }
}

TEST_F(FilesTest, APageReadsAFileUpToItsLimitWhichIsBelowTheStoresOwn) {
  // Checked at compile time, so a change to either limit that breaks the order stops the build.
  static_assert(page_read_limit < files::whole_file_limit);
  FileService files({"**"}, {}, dir_);
  const fs::path backup = dir_ / "backup.bak";
  std::ofstream(backup).close();
  fs::resize_file(backup, page_read_limit);  // sparse
  // Exactly page_read_limit bytes are read in full; one byte more is refused.
  EXPECT_EQ(files.read_bytes(backup).size(), page_read_limit);
  fs::resize_file(backup, page_read_limit + 1);
  EXPECT_EQ(read_refusal(files, backup, false),
            "failed to read file at path: " + backup.string() + " with error: larger than " +
                std::to_string(page_read_limit) + " bytes");
}

TEST_F(FilesTest, AWriteGoesToATemporaryThatIsFlushedThenRenamedThenTheFolderFlushed) {
  FileService files({"**"}, {}, dir_);
  const fs::path target = dir_ / "backup-20240105.bak";
  std::ofstream(target) << "earlier backup";
  // The recorder notes the durable calls made while it is alive.
  files::testing::DurableCallsRecorder recorder;
  files.write_text(target, "new backup");
  const auto& calls = recorder.calls();
  // Exactly three calls, in order: flush the temporary, rename it over the target, flush the
  // folder.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].what, "fsync file");
  // The temporary lies in the target's folder, since a rename cannot cross file systems.
  EXPECT_EQ(calls[0].path.parent_path(), dir_);
  EXPECT_NE(calls[0].path, target) << "the file itself was written in place";
  EXPECT_EQ(calls[1].what, "rename");
  EXPECT_EQ(calls[1].from, calls[0].path);
  EXPECT_EQ(calls[1].path, target);
  EXPECT_EQ(calls[2].what, "fsync folder") << "without it a power loss can undo the rename";
  EXPECT_EQ(calls[2].path, dir_);
  EXPECT_EQ(read(target), "new backup");
  // Only the target is left in the folder, so the temporary was moved in rather than copied.
  EXPECT_EQ(names(dir_), std::vector<std::string>{"backup-20240105.bak"});
}

// The soft limit of the size of files this process writes, while in scope; a write past it
// fails with EFBIG, as on a full disk, rather than ending the process.
class FileSizeLimit {
 public:
  // The SIGXFSZ handler is saved and set to ignore before the limit is lowered; otherwise a write
  // past the limit would end the test process.
  explicit FileSizeLimit(rlim_t bytes) : signal_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit and then the saved handler, undoing the constructor.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t signal_;
};

TEST_F(FilesTest, AWriteThatFailsHalfWayLeavesTheEarlierFileWhole) {
  FileService files({"**"}, {}, dir_);
  const fs::path target = dir_ / "backup-20240105.bak";
  std::string earlier;
  // Builds an earlier file of about 100 000 bytes before any limit is set, so only the new write
  // can fail.
  for (int i = 0; earlier.size() < 100'000; ++i) earlier += "earlier record " + std::to_string(i) + "\n";
  const std::string larger(256 * 1024, 'n');
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string error;
  } cases[] = {
      {"the disk fills up",
       [&] {
         // The limit holds only inside this lambda, and 64 KiB stops the 256 KiB write part way.
         FileSizeLimit limit(64 * 1024);
         files.write_bytes(target, larger);
       },
       "File too large (os error 27)"},
      {"the rename fails",
       [&] {
         files::testing::DurableCallsRecorder recorder;
         // The recorder makes the rename fail with the cross-device error number, 18, after the
         // temporary has been written in full.
         recorder.fail_renames();
         files.write_bytes(target, larger);
       },
       "Invalid cross-device link (os error 18)"},
  };
  for (const auto& c : cases) {
    // Each case starts from the same earlier content.
    std::ofstream(target, std::ios::binary) << earlier;
    try {
      c.write();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.what(), "failed to write file at path: " + target.string() + " with error: " + c.error) << c.what;
    }
    const std::string left = read(target);
    // Compared with == so a failure prints sizes rather than both long contents.
    EXPECT_TRUE(left == earlier) << c.what << ": " << left.size() << " bytes left of the " << earlier.size();
    // A failed write also removes its temporary.
    EXPECT_EQ(names(dir_), std::vector<std::string>{target.filename().string()}) << c.what << ": a temporary is left";
  }
}

TEST_F(FilesTest, AWriteThroughALinkReplacesItsTargetKeepingTheMode) {
  FileService files({"**"}, {}, dir_);
  std::ofstream(dir_ / "saved.bak") << "earlier";
  fs::permissions(dir_ / "saved.bak", fs::perms(0644));
  fs::create_symlink("saved.bak", dir_ / "latest.bak");
  // Under umask 077 a new file would be private, so a 0644 mode after the write must have been
  // kept from the file it replaced.
  const mode_t umask = ::umask(077);  // a new file would be private
  files.write_text(dir_ / "latest.bak", "new backup");
  ::umask(umask);
  EXPECT_TRUE(fs::is_symlink(dir_ / "latest.bak"));
  // The link itself remains, pointing where it did; only its target's content changed.
  EXPECT_EQ(fs::read_symlink(dir_ / "latest.bak"), "saved.bak");
  EXPECT_EQ(read(dir_ / "saved.bak"), "new backup");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "saved.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"latest.bak", "saved.bak"}));
}

TEST_F(FilesTest, WhatCannotTakeAWholeFileIsRefusedAtOnce) {
  FileService files({"**"}, {}, dir_);
  const fs::path fifo = dir_ / "backup.bak";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.bak");
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {fifo, "failed to create file at path: " + fifo.string() + " with error: No such device or address (os error 6)"},
      {dir_ / "folder.bak",
       "failed to create file at path: " + (dir_ / "folder.bak").string() + " with error: Is a directory (os error 21)"},
      {dir_ / "missing" / "a.bak", "failed to create file at path: " + (dir_ / "missing" / "a.bak").string() +
                                       " with error: No such file or directory (os error 2)"},
      {"/dev/full", "failed to write file at path: /dev/full with error: No space left on device (os error 28)"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_refusal(files, c.path), c.error) << c.path;
  // Neither the FIFO nor the device was replaced by a renamed temporary.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"backup.bak", "folder.bak"}));
  // Nothing was written into the folder named like the target.
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.bak"));
}

TEST_F(FilesTest, AFifoWithAReaderGetsTheBytesInPlace) {
  FileService files({"**"}, {}, dir_);
  const fs::path fifo = dir_ / "backup.bak";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  // The bytes are more than a pipe holds, so the write can only finish while the reader drains it.
  for (int i = 0; bytes.size() < 300'000; ++i) bytes += std::to_string(i) + ' ';  // more than a pipe holds
  // Opened without blocking, since a blocking open for reading would wait for a writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Held open, so that the reader meets no end of file before the service's write starts.
  const int holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  auto got = std::async(std::launch::async, [&] {
    std::string in;
    char buf[16384];
    while (in.size() < bytes.size()) {
      const ssize_t n = ::read(reader, buf, sizeof buf);
      // Stops on end of file or a read error, so a short write shows as a size difference.
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    return in;
  });
  const std::string answer = answer_of([&] { files.write_bytes(fifo, bytes); }, fifo, O_RDONLY);
  ::close(holder);
  const std::string received = got.get();
  ::close(reader);
  EXPECT_EQ(answer, "done");
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes);
  // The bytes went into the FIFO itself; no temporary was renamed over it.
  EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was replaced";
  EXPECT_EQ(names(dir_), std::vector<std::string>{"backup.bak"});
}

TEST_F(FilesTest, DialogScriptAnswersInOrderAndLogs) {
  {
    // Each dialog kind has a list of answers handed out in order.
    std::ofstream(dir_ / "script.json") << R"({"confirm":[false,true],"save":["/tmp/x.bak"]})";
  }
  DialogScript script(dir_ / "script.json", dir_ / "log.jsonl");
  EXPECT_EQ(script.answer("confirm", {{"message", "确定要退出程序？"}}), false);
  EXPECT_EQ(script.answer("confirm", {{"message", "again"}}), true);
  // Once a kind's answers are used up, a confirm answers false.
  EXPECT_EQ(script.answer("confirm", {{"message", "unscripted"}}), false);
  EXPECT_EQ(script.answer("save", Json::object()), "/tmp/x.bak");
  // A kind absent from the script answers null.
  EXPECT_EQ(script.answer("open", Json::object()), nullptr);
  std::ifstream log(dir_ / "log.jsonl");
  std::string line;
  int n = 0;
  std::getline(log, line);
  ++n;
  // Each request is logged as one JSON line holding the request's arguments.
  EXPECT_EQ(Json::parse(line)["request"]["message"], "确定要退出程序？");
  while (std::getline(log, line)) ++n;
  // All five requests were logged, the unscripted ones too.
  EXPECT_EQ(n, 5);
  {
    std::ofstream(dir_ / "bad.json") << R"({"confirm":true})";
  }
  // A value that is not a list of answers, or a missing script, makes the constructor throw.
  EXPECT_THROW(DialogScript(dir_ / "bad.json", {}), std::runtime_error);
  EXPECT_THROW(DialogScript(dir_ / "none.json", {}), std::runtime_error);
}

}  // namespace
}  // namespace quorvane::shell
