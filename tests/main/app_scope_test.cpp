// The application's scopes on real folders: what the page's file calls and its
// local-file URLs reach, links and ".." resolved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/scope.hpp"
#include "common/service_error.hpp"
#include "quorvane/main/app_context.hpp"
#include "temp_folder_test.hpp"

namespace quorvane::main {
namespace {

namespace fs = std::filesystem;
using shell::Access;
using shell::PathScope;

// What a check answers: "allowed", or the refusal's text.
std::string answer(const PathScope& scope, const std::string& path, Access access) {
  // check() returns nothing when the path is allowed and throws ServiceError when it is refused.
  // Returning what() as the answer lets the cases compare exact refusal texts.
  try {
    scope.check(path, access);
    return "allowed";
  } catch (const shell::ServiceError& e) {
    return e.what();
  }
}

// Each test gets a fresh tree in a temp folder. It holds a program folder, home/Documents, an app
// data store under .local/share and an outside folder, plus links that lead out of, into, around
// and nowhere from Documents.
class AppScope : public files::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    program_ = dir_ / "program";
    docs_ = dir_ / "home" / "Documents";
    store_ = dir_ / "home" / ".local" / "share" / "velmora-2024" / "resumes.store";
    // create_directories also makes every missing parent, so "Documents/sub" creates Documents
    // itself, and store_.parent_path() creates the whole share chain.
    for (const auto& d : {program_, docs_ / "sub", store_.parent_path(), dir_ / "outside"}) fs::create_directories(d);
    for (const auto& f : {program_ / "config.json", docs_ / "110101199001011234.pdf", store_,
                          dir_ / "outside" / "secret.pdf", dir_ / "home" / "restore.bak", dir_ / "home" / "other.bak"}) {
      // Each file is written with one byte so it exists on disk.
      std::ofstream(f) << "x";
    }
    // A relative link target resolves from the link's own folder, so Documents/out leads through
    // ../../outside to dir_/outside.
    fs::create_directory_symlink("../../outside", docs_ / "out");
    fs::create_symlink(dir_ / "outside" / "secret.pdf", docs_ / "secret.pdf");
    // new.pdf is never created, so this link is dangling.
    fs::create_symlink(dir_ / "outside" / "new.pdf", docs_ / "dangling.pdf");
    fs::create_directory_symlink("sub", docs_ / "in");
    // The link points at its own name, so resolving it never ends and fails with too many levels
    // of links.
    fs::create_symlink("loop", docs_ / "loop");
    // home/Docs leads into Documents from outside it.
    fs::create_directory_symlink("Documents", dir_ / "home" / "Docs");
  }

  // The scope is built from a fresh context with the program folder and the given documents
  // folder. The cases show reads only in the first folder and reads and writes in the second.
  PathScope files(const fs::path& documents) const {
    return shell::file_call_scope(build_app_context().scopes, {program_, documents});
  }
  // This scope covers local-file URLs and takes the real Documents folder.
  PathScope local_files() const { return shell::local_file_scope(build_app_context().scopes, {program_, docs_}); }

  fs::path program_, docs_, store_;
};

TEST_F(AppScope, FileCallsReachTheResourceFolderToReadDocumentsAndWhatTheUserPicked) {
  PathScope scope = files(docs_);
  const std::string docs = docs_.string(), home = (dir_ / "home").string();
  // admit() grants a single path. The cases show a write grant also permits reads, while a read
  // grant permits no writes.
  scope.admit(home + "/backup-20240105.bak", Access::write);  // a save dialog's new file
  scope.admit(home + "/restore.bak", Access::read);           // an open dialog's
  // Refusals repeat the path as the caller gave it, not its resolved form.
  const std::string refused = "path not allowed on the configured scope: ";
  // In the cases, links and ".." are resolved before comparing, so a link out of Documents is
  // refused even when its target does not exist yet. "Documents2" is refused because folders are
  // compared whole, not by text prefix. A NUL is kept in the path by giving std::string an
  // explicit length of 8, and the message shows it as "\0". The data store is refused even though
  // it belongs to the app.
  struct Case {
    const char* what;
    std::string path;
    std::string read, write;  // the answers
  } cases[] = {
      {"config.json beside the program", (program_ / "config.json").string(), "allowed",
       refused + (program_ / "config.json").string()},
      {"a new file beside the program", (program_ / "x.json").string(), "allowed", refused + (program_ / "x.json").string()},
      {"the form in Documents", docs + "/110101199001011234.pdf", "allowed", "allowed"},
      {"a new file in Documents (the sealed file)", docs + "/0123456789abcdef0123456789abcdef", "allowed", "allowed"},
      {"a file in a folder of Documents", docs + "/sub/a.json", "allowed", "allowed"},
      {"'..' that stays in Documents", docs + "/sub/../110101199001011234.pdf", "allowed", "allowed"},
      {"'..' out of Documents", docs + "/../other.bak", refused + docs + "/../other.bak",
       refused + docs + "/../other.bak"},
      {"a folder beside Documents that starts alike", docs + "2/a.pdf", refused + docs + "2/a.pdf",
       refused + docs + "2/a.pdf"},
      {"a link inside Documents to a folder outside", docs + "/out/secret.pdf", refused + docs + "/out/secret.pdf",
       refused + docs + "/out/secret.pdf"},
      {"a link inside Documents to a file outside", docs + "/secret.pdf", refused + docs + "/secret.pdf",
       refused + docs + "/secret.pdf"},
      {"a link inside Documents to where nothing is yet, outside", docs + "/dangling.pdf",
       refused + docs + "/dangling.pdf", refused + docs + "/dangling.pdf"},
      {"a link inside Documents leading in", docs + "/in/a.json", "allowed", "allowed"},
      {"a loop of links", docs + "/loop", refused + docs + "/loop (Too many levels of symbolic links)",
       refused + docs + "/loop (Too many levels of symbolic links)"},
      {"a link elsewhere leading into Documents", home + "/Docs/110101199001011234.pdf", "allowed", "allowed"},
      {"the store in the data folder", store_.string(), refused + store_.string(), refused + store_.string()},
      {"a new file beside the store", (store_.parent_path() / "x.json").string(),
       refused + (store_.parent_path() / "x.json").string(), refused + (store_.parent_path() / "x.json").string()},
      {"a system file", "/etc/hostname", refused + "/etc/hostname", refused + "/etc/hostname"},
      {"a relative path", "Documents/110101199001011234.pdf", "path must be absolute: Documents/110101199001011234.pdf",
       "path must be absolute: Documents/110101199001011234.pdf"},
      {"a NUL in the name", docs + std::string("/a\0b.txt", 8),
       "path must not hold a NUL character: " + docs + "/a\\0b.txt",
       "path must not hold a NUL character: " + docs + "/a\\0b.txt"},
      {"the empty path", "", "path must not be empty", "path must not be empty"},
      {"the path a save dialog picked", home + "/backup-20240105.bak", "allowed", "allowed"},
      {"the path an open dialog picked", home + "/restore.bak", "allowed", refused + home + "/restore.bak"},
      {"a path not picked beside them", home + "/other.bak", refused + home + "/other.bak",
       refused + home + "/other.bak"},
      {"a picked path reached through '..' from Documents", docs + "/../restore.bak", "allowed",
       refused + docs + "/../restore.bak"},
  };
  // Every case is checked for both read and write access.
  for (const auto& c : cases) {
    EXPECT_EQ(answer(scope, c.path, Access::read), c.read) << c.what << ": read";
    EXPECT_EQ(answer(scope, c.path, Access::write), c.write) << c.what << ": write";
  }
}

// Files named through the link and through its resolved folder are both allowed, while a file
// beside Documents is not.
TEST_F(AppScope, DocumentsGivenThroughALinkHoldsItsOwnFiles) {
  // The XDG folder may itself be a link; its files are compared with what it resolves to.
  PathScope scope = files(dir_ / "home" / "Docs");
  EXPECT_EQ(answer(scope, (dir_ / "home" / "Docs" / "110101199001011234.pdf").string(), Access::write), "allowed");
  EXPECT_EQ(answer(scope, (docs_ / "110101199001011234.pdf").string(), Access::read), "allowed");
  EXPECT_NE(answer(scope, (dir_ / "home" / "other.bak").string(), Access::read), "allowed");
}

// The cases show local-file URLs reach only Documents, after links and ".." are resolved. The
// program folder, the store, system files and NUL paths stay out.
TEST_F(AppScope, LocalFileUrlsShowOnlyDocuments) {
  PathScope scope = local_files();
  const std::string docs = docs_.string();
  struct Case {
    std::string path;
    bool shown;
  } cases[] = {
      {docs + "/110101199001011234.pdf", true},
      {docs + "/in/a.pdf", true},
      {docs + "/secret.pdf", false},
      {docs + "/out/secret.pdf", false},
      {docs + "/../restore.bak", false},
      {(program_ / "config.json").string(), false},
      {store_.string(), false},
      {"/etc/hostname", false},
      {docs + std::string("/a\0b.pdf", 8), false},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(scope, c.path, Access::read) == "allowed", c.shown) << c.path;
  // What the user picked is for the page's file calls alone.
  files(docs_).admit((dir_ / "home" / "restore.bak").string(), Access::read);
  EXPECT_NE(answer(scope, (dir_ / "home" / "restore.bak").string(), Access::read), "allowed");
}

}  // namespace
}  // namespace quorvane::main
