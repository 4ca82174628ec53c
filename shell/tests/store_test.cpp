/*
 * Checks StoreFile, a key-value file held in memory as an ordered list of [key, value] pairs, and
 * StorePlugin, which runs named operations on StoreFile objects chosen by a path relative to one
 * folder. The tests cover several guarantees: an unreadable file is reported and never
 * overwritten, and a save goes through a temporary file, an fsync, a rename and a folder fsync.
 * Names that lead out of the folder are refused. A clear not yet saved can be undone on request or
 * when the page goes. Some cases fork, change permissions or drop to another user, so root takes
 * other branches.
 */
#include "quorvane/shell/store.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>

#include "durable_calls_recorder.hpp"
#include "temp_folder_test.hpp"
#include "quorvane/files/durable_file.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/shell/paths.hpp"

namespace quorvane::shell {
namespace {

namespace fs = std::filesystem;

class StoreTest : public files::testing::TempFolderTest {
 protected:
  // Runs one plug-in operation and returns (ok, value).
  static std::pair<bool, Json> call(StorePlugin& plugin, const std::string& op, Json args) {
    // The pair starts as a failure so that an operation whose callback has not run by the time
    // invoke returns reads as failed. The lambda captures out by reference, so it only makes sense
    // if the callback runs before call returns.
    std::pair<bool, Json> out{false, "unanswered"};
    plugin.invoke(op, Invocation("store|" + op, std::move(args), [&](bool ok, Json v) { out = {ok, std::move(v)}; }));
    return out;
  }
};

// Keys come back in insertion order (zeta, alpha, mid), not sorted. Object members keep their
// written order (b before a). A value past the 32-bit range stays an integer after a save and a
// load.
TEST_F(StoreTest, KeepsKeyOrderMemberOrderAndIntegersAcrossSaveAndLoad) {
  {
    StoreFile s(dir_ / "resumes.store");
    s.load();
    s.set("zeta", Json::parse(R"({"b":1,"a":2,"time":1700000000123})"));
    s.set("alpha", Json::parse(R"([null,"x",2.5])"));
    s.set("mid", "text");
    s.save();
  }
  StoreFile again(dir_ / "resumes.store");
  again.load();
  // entries() gives the whole store as an array of [key, value] pairs, so one dump checks both
  // orders at once.
  EXPECT_EQ(again.entries().dump(),
            R"([["zeta",{"b":1,"a":2,"time":1700000000123}],["alpha",[null,"x",2.5]],["mid","text"]])");
  ASSERT_NE(again.get("zeta"), nullptr);
  // 1700000000123 must not come back as a double, which is_number_integer would reject.
  EXPECT_TRUE((*again.get("zeta"))["time"].is_number_integer());
}

// A missing file loads as an empty store. A file that fails to parse makes the operation fail with
// its name, and the exit save leaves its bytes alone.
TEST_F(StoreTest, MissingFileIsAnEmptyStoreAndCorruptFileIsAnErrorNotAWipe) {
  StoreFile missing(dir_ / "none.store");
  EXPECT_NO_THROW(missing.load());
  EXPECT_EQ(missing.entries(), Json::array());

  {
    std::ofstream(dir_ / "bad.store") << "{\"half\": [1,";
  }
  StorePlugin plugin({dir_});
  // get on a path not loaded yet loads it first, so the parse failure comes back as this call's
  // answer.
  auto [ok, v] = call(plugin, "get", {{"path", "bad.store"}, {"key", "half"}});
  EXPECT_FALSE(ok);
  EXPECT_NE(v.get<std::string>().find("bad.store"), std::string::npos);
  plugin.on_exit();  // the unreadable store was never loaded: it must stay as it was
  EXPECT_EQ(read(dir_ / "bad.store"), "{\"half\": [1,");
}

TEST_F(StoreTest, AFileCutByANulIsAnErrorNotAWipeOfItsTail) {
  // The length constructor keeps the embedded NUL: 7 bytes, the NUL, then 7 more, for 15 in all.
  // The literal constructor would stop at the NUL.
  const std::string text("{\"a\":1}\0{\"b\":2}", 15);
  std::ofstream(dir_ / "cut.store", std::ios::binary) << text;
  StorePlugin plugin({dir_});
  auto [ok, v] = call(plugin, "get", {{"path", "cut.store"}, {"key", "a"}});
  EXPECT_FALSE(ok) << v;
  // The exact message is checked: the full path, then ": not a JSON object".
  EXPECT_EQ(v, (dir_ / "cut.store").string() + ": not a JSON object");
  plugin.on_exit();
  EXPECT_EQ(read(dir_ / "cut.store"), text);
}

TEST_F(StoreTest, AFileNestedBeyondTheLimitIsAnErrorNotAWipe) {
  // 100,000 opening and 100,000 closing brackets, nested far deeper than the loader accepts. The
  // load must fail and name the file.
  const std::string deep = "{\"k\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  {
    std::ofstream(dir_ / "deep.store") << deep;
  }
  StorePlugin plugin({dir_});
  auto [ok, v] = call(plugin, "get", {{"path", "deep.store"}, {"key", "k"}});
  EXPECT_FALSE(ok);
  EXPECT_NE(v.get<std::string>().find("deep.store"), std::string::npos);
  plugin.on_exit();
  EXPECT_EQ(read(dir_ / "deep.store"), deep);
}

TEST_F(StoreTest, AStoreThatIsNoRegularFileOrTooLargeIsRefusedAtOnceAndKept) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.store").c_str(), 0600), 0);
  std::ofstream(dir_ / "huge.store").close();
  // Resizing creates a sparse file one byte over the limit, so the case costs almost no disk
  // space.
  fs::resize_file(dir_ / "huge.store", files::whole_file_limit + 1);  // sparse
  fs::create_directory(dir_ / "folder.store");
  // Each name gets a fresh plug-in, so save_all only sees what that one load opened.
  for (const std::string name : {"fifo.store", "huge.store", "folder.store"}) {
    StorePlugin plugin({dir_});
    // The load runs on its own thread because opening a FIFO for reading can block until a writer
    // appears. The 10 second wait turns a hang into a failure.
    auto answer = std::async(std::launch::async, [&] { return call(plugin, "load", {{"path", name}}); });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << name << ": the load waits";
      // Opening the FIFO for writing without blocking releases a reader stuck in open, so
      // answer.get() can return.
      const int fd = ::open((dir_ / name).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    const auto [ok, v] = answer.get();
    EXPECT_FALSE(ok) << name;
    // Each of the three kinds must be refused with "<path>: cannot read: " before any reading
    // starts.
    EXPECT_NE(v.dump().find((dir_ / name).string() + ": cannot read: "), std::string::npos) << v;
    // save_all returns one message per failed store. An empty list means a refused store was never
    // written.
    EXPECT_TRUE(plugin.save_all().empty()) << "a store never loaded is not written";
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.store"));
  EXPECT_EQ(fs::file_size(dir_ / "huge.store"), files::whole_file_limit + 1);
}

TEST_F(StoreTest, FailedSaveLeavesTheOldFileWholeAndNoTemporaryBehind) {
  StoreFile s(dir_ / "resumes.store");
  s.set("k", "old");
  s.save();
  const std::string before = read(dir_ / "resumes.store");
  s.set("k", "new");
  // 0500 takes write permission away from the folder, so a non-root save can neither create its
  // temporary nor rename it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
  if (::geteuid() == 0) {
    // root ignores folder permissions: make the rename target a non-empty folder instead.
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    fs::remove(dir_ / "resumes.store");
    fs::create_directory(dir_ / "resumes.store");
    // A file cannot be renamed onto a folder, and the folder holds an entry, so root's save must
    // fail at the rename.
    std::ofstream(dir_ / "resumes.store" / "x") << "x";
    EXPECT_THROW(s.save(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(dir_ / "resumes.store"));
  } else {
    EXPECT_THROW(s.save(), std::runtime_error);
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(read(dir_ / "resumes.store"), before);
  }
  // A failed save must delete its temporary on either branch.
  for (auto& e : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(files::testing::looks_like_temporary(e.path().filename().string())) << e.path();
  }
}

TEST_F(StoreTest, PluginOperations) {
  StorePlugin plugin({dir_});
  EXPECT_TRUE(call(plugin, "load", {{"path", "resumes.store"}}).first);
  // has answers a bare bool. get answers an object whose found flag says whether a value member
  // follows.
  EXPECT_EQ(call(plugin, "has", {{"path", "resumes.store"}, {"key", "h"}}).second, false);
  EXPECT_EQ(call(plugin, "get", {{"path", "resumes.store"}, {"key", "h"}}).second, Json({{"found", false}}));
  EXPECT_TRUE(call(plugin, "set", {{"path", "resumes.store"}, {"key", "h"}, {"value", {{"n", 1}}}}).first);
  EXPECT_TRUE(call(plugin, "set", {{"path", "resumes.store"}, {"key", "nul"}, {"value", nullptr}}).first);
  // A key set to null still counts as present.
  EXPECT_EQ(call(plugin, "has", {{"path", "resumes.store"}, {"key", "nul"}}).second, true);
  EXPECT_EQ(call(plugin, "get", {{"path", "resumes.store"}, {"key", "h"}}).second.dump(),
            R"({"found":true,"value":{"n":1}})");
  // set changes memory only. Only save writes the file.
  EXPECT_FALSE(fs::exists(dir_ / "resumes.store")) << "set alone must not write the file";
  EXPECT_TRUE(call(plugin, "save", {{"path", "resumes.store"}}).first);
  EXPECT_NE(read(dir_ / "resumes.store").find("\"h\""), std::string::npos);
  EXPECT_TRUE(call(plugin, "clear", {{"path", "resumes.store"}}).first);
  EXPECT_EQ(call(plugin, "entries", {{"path", "resumes.store"}}).second, Json::array());

  auto bad = call(plugin, "get", {{"path", "resumes.store"}});
  EXPECT_FALSE(bad.first);
  // A missing key is reported with this exact text.
  EXPECT_EQ(bad.second, "store get needs a key");
  EXPECT_FALSE(call(plugin, "frobnicate", {{"path", "resumes.store"}}).first);
  // An unknown operation fails, and so does an operation without a path.
  EXPECT_FALSE(call(plugin, "has", Json::object()).first);
}

// A store file "resumes.store" whose memory is ahead of its file: "a" saved, "b" set since.
class UndoClearTest : public StoreTest {
 protected:
  // Builds the fixture: "a" is set and saved, then "b" is set and left unsaved. memory_ and file_
  // keep both sides for later comparison.
  void SetUp() override {
    StoreTest::SetUp();
    plugin_ = std::make_unique<StorePlugin>(StoreOptions{dir_});
    store_ = dir_ / "resumes.store";
    ASSERT_TRUE(op("set", {{"key", "a"}, {"value", {{"n", 1}, {"photo", "data:abc"}}}}).first);
    ASSERT_TRUE(op("save").first);
    ASSERT_TRUE(op("set", {{"key", "b"}, {"value", {1, 2}}}).first);
    memory_ = op("entries").second;
    file_ = read(store_);
    ASSERT_EQ(memory_.dump(), R"([["a",{"n":1,"photo":"data:abc"}],["b",[1,2]]])");
  }

  // Every fixture operation targets resumes.store, so callers pass only the other arguments.
  std::pair<bool, Json> op(const std::string& name, Json args = Json::object()) {
    args["path"] = "resumes.store";
    return call(*plugin_, name, std::move(args));
  }

  // The save's rename fails: even root cannot write then.
  void block_saves() {
    // The recorder acts while the optional holds it. unblock_saves destroys it, and saves then
    // work again.
    blocker_.emplace();
    blocker_->fail_renames();
  }
  void unblock_saves() { blocker_.reset(); }

  // Imitates a restore: a clear, then one set per [key, value] pair. This leaves an unsaved clear
  // behind.
  void replace_by(const Json& pairs) {
    ASSERT_TRUE(op("clear").first);
    for (const auto& pair : pairs) ASSERT_TRUE(op("set", {{"key", pair[0]}, {"value", pair[1]}}).first);
  }

  std::unique_ptr<StorePlugin> plugin_;
  fs::path store_;
  Json memory_;
  std::string file_;
  std::optional<files::testing::DurableCallsRecorder> blocker_;
};

// After a failed save, undo_clear must bring back memory as it stood before the clear, including
// the unsaved "b". The file must not change.
TEST_F(UndoClearTest, AfterAFailedSaveBringsBackMemoryAsItWasAndTheFileIsUntouched) {
  block_saves();
  replace_by(Json::parse(R"([["x",{"n":9}],["a",{"n":2}]])"));
  EXPECT_FALSE(op("save").first);
  EXPECT_TRUE(op("undo_clear").first);
  EXPECT_EQ(op("entries").second.dump(), memory_.dump());
  EXPECT_EQ(op("get", {{"key", "x"}}).second, Json({{"found", false}}));
  EXPECT_EQ(read(store_), file_) << "byte for byte";

  // The set that was never saved is still there for the next save.
  unblock_saves();
  // With renames working again, the save writes memory as restored, so the file gains "b".
  ASSERT_TRUE(op("save").first);
  StoreFile again(store_);
  again.load();
  EXPECT_EQ(again.entries().dump(), memory_.dump());
}

// Once a save after a clear succeeds, the clear is final. undo_clear still succeeds but changes
// nothing, and the next save writes the same bytes.
TEST_F(UndoClearTest, ASavedClearIsNotUndone) {
  replace_by(Json::parse(R"([["x",{"n":9}]])"));
  ASSERT_TRUE(op("save").first);
  const std::string saved = read(store_);
  EXPECT_TRUE(op("undo_clear").first);
  EXPECT_EQ(op("entries").second.dump(), R"([["x",{"n":9}]])");
  ASSERT_TRUE(op("save").first);
  EXPECT_EQ(read(store_), saved);
}

// Two clears with no successful save between them: undo returns the state before the first clear,
// not the state between the two.
TEST_F(UndoClearTest, BringsBackWhatTheFirstClearSinceTheLastSaveTook) {
  block_saves();
  replace_by(Json::parse(R"([["x",1]])"));
  EXPECT_FALSE(op("save").first);
  replace_by(Json::parse(R"([["y",2]])"));
  EXPECT_TRUE(op("undo_clear").first);
  EXPECT_EQ(op("entries").second.dump(), memory_.dump());
  EXPECT_EQ(read(store_), file_);
}

// An undo with nothing to undo is a successful no-op. Each clear can be undone only once.
TEST_F(UndoClearTest, WithNoClearSinceTheLastSaveLeavesTheStoreAsItIs) {
  EXPECT_TRUE(op("undo_clear").first);
  EXPECT_EQ(op("entries").second.dump(), memory_.dump());
  replace_by(Json::parse(R"([["x",1]])"));
  ASSERT_TRUE(op("undo_clear").first);
  EXPECT_TRUE(op("undo_clear").first) << "a second undo has nothing left to bring back";
  EXPECT_EQ(op("entries").second.dump(), memory_.dump());
  EXPECT_EQ(read(store_), file_);
}

// The page gone between a restore's clear and its save: nobody will save or undo it.
TEST_F(UndoClearTest, WhenThePageIsGoneAnUnsavedClearIsUndoneAndTheExitSaveKeepsTheStore) {
  // on_page_gone undoes a clear that was never saved. It writes nothing.
  replace_by(Json::parse(R"([["x",{"n":9}],["a",{"n":2}]])"));
  plugin_->on_page_gone();
  EXPECT_EQ(op("entries").second.dump(), memory_.dump());
  EXPECT_EQ(read(store_), file_) << "the file is not touched";
  // The exit save then writes the restored memory, so the file ends up holding "b" as well.
  plugin_->on_exit();
  StoreFile again(store_);
  again.load();
  EXPECT_EQ(again.entries().dump(), memory_.dump()) << "with the set made before the clear";
}

// on_page_gone leaves alone a store whose clear was saved, and sets made since that save stay in
// memory.
TEST_F(UndoClearTest, WhenThePageIsGoneASavedStoreAndSetsWithoutAClearAreLeftAlone) {
  // A clear the page saved: finished, whatever happens to the page afterwards.
  replace_by(Json::parse(R"([["x",{"n":9}]])"));
  ASSERT_TRUE(op("save").first);
  const std::string saved = read(store_);
  ASSERT_TRUE(op("set", {{"key", "y"}, {"value", 3}}).first);
  plugin_->on_page_gone();
  EXPECT_EQ(op("entries").second.dump(), R"([["x",{"n":9}],["y",3]])");
  EXPECT_EQ(read(store_), saved);

  // Every store the plug-in holds: another one's unsaved clear is undone, this one stays.
  ASSERT_TRUE(call(*plugin_, "set", {{"path", "other.store"}, {"key", "k"}, {"value", 1}}).first);
  ASSERT_TRUE(call(*plugin_, "save", {{"path", "other.store"}}).first);
  ASSERT_TRUE(call(*plugin_, "clear", {{"path", "other.store"}}).first);
  plugin_->on_page_gone();
  EXPECT_EQ(call(*plugin_, "entries", {{"path", "other.store"}}).second.dump(), R"([["k",1]])");
  EXPECT_EQ(op("entries").second.dump(), R"([["x",{"n":9}],["y",3]])");
}

TEST_F(StoreTest, ANameThatLeadsOutOfTheFolderIsRefusedAndNothingIsWritten) {
  const fs::path folder = dir_ / "data" / "velmora-2024";
  fs::create_directories(folder / "sub");
  fs::create_directories(dir_ / "outside");
  fs::create_symlink(dir_ / "outside", folder / "away");                   // a folder link out
  fs::create_symlink(dir_ / "outside" / "x.store", folder / "link.store");  // a file link out, dangling
  fs::create_symlink("../../outside/y.store", folder / "rel.store");       // relative, out
  fs::create_symlink("sub/in.store", folder / "in-link.store");            // stays inside
  StorePlugin plugin({folder});
  // Refused names include ".." steps that climb above the folder, even when they come back in
  // ("../velmora-2024/x.store"). Also refused are absolute paths, links that point outside, a name
  // cut by a NUL (7 bytes, the NUL, 8 more: 16), and names that resolve to the folder itself.
  const std::vector<std::string> refused = {"../../x.store", "../velmora-2024/x.store", "sub/../../x.store",
                                            (dir_ / "outside" / "abs.store").string(), "/x.store", "away/x.store",
                                            "link.store", "rel.store", std::string("a.store\0/../../x", 16), ".",
                                            "sub/.."};
  for (const auto& name : refused) {
    // Each name is tried with load, set and save. A set or save must not open the file on its own.
    for (const std::string op : {"load", "set", "save"}) {
      auto [ok, v] = call(plugin, op, {{"path", name}, {"key", "k"}, {"value", 1}});
      EXPECT_FALSE(ok) << op << " " << name;
      const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
      // rfind at 0 checks a prefix. Json(name).dump() quotes and escapes the name, so the NUL case
      // appears escaped in the message.
      EXPECT_EQ(text.rfind("store file " + Json(name).dump() + " refused: ", 0), 0u) << op << " " << name << ": " << text;
    }
  }
  EXPECT_TRUE(plugin.save_all().empty()) << "no refused store was opened";
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
  EXPECT_FALSE(fs::exists(dir_ / "x.store"));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "x.store"));

  // Inside the folder, links that stay inside included, names work as before.
  for (const std::string name : {"resumes.store", "sub/a.store", "./b.store", "in-link.store"}) {
    EXPECT_TRUE(call(plugin, "set", {{"path", name}, {"key", "k"}, {"value", 1}}).first) << name;
    EXPECT_TRUE(call(plugin, "save", {{"path", name}}).first) << name;
  }
  EXPECT_TRUE(fs::exists(folder / "resumes.store"));
  EXPECT_TRUE(fs::exists(folder / "sub" / "a.store"));
  EXPECT_TRUE(fs::exists(folder / "b.store"));
  // Saving through in-link.store writes to sub/in.store, the link's target, as a regular file.
  EXPECT_TRUE(fs::is_regular_file(folder / "sub" / "in.store"));
}

// save_all writes every store the plug-in holds, including ones that were only set and never
// loaded or saved.
TEST_F(StoreTest, ExitSavesEveryLoadedStore) {
  StorePlugin plugin({dir_});
  call(plugin, "set", {{"path", "a.store"}, {"key", "x"}, {"value", 1}});
  call(plugin, "set", {{"path", "b.store"}, {"key", "y"}, {"value", 2}});
  EXPECT_TRUE(plugin.save_all().empty());
  StoreFile a(dir_ / "a.store"), b(dir_ / "b.store");
  a.load();
  b.load();
  EXPECT_EQ(a.entries().dump(), R"([["x",1]])");
  EXPECT_EQ(b.entries().dump(), R"([["y",2]])");
}

TEST_F(StoreTest, FailuresAtExitNameThePath) {
  StorePlugin plugin({dir_ / "sub"});
  call(plugin, "set", {{"path", "a.store"}, {"key", "x"}, {"value", 1}});
  // The store's folder is made a regular file after the plug-in exists, so its save can only fail.
  std::ofstream(dir_ / "sub") << "a file where the folder should be";
  auto failures = plugin.save_all();
  ASSERT_EQ(failures.size(), 1u);
  // The failure message must carry the store's full path.
  EXPECT_NE(failures[0].find((dir_ / "sub" / "a.store").string()), std::string::npos) << failures[0];
}

// The recorder logs the save's durable calls in order. Exactly three are expected.
TEST_F(StoreTest, SaveFlushesTheStoreThenItsFolderAfterTheRename) {
  const fs::path folder = dir_;
  StoreFile s(dir_ / "resumes.store");
  s.set("k", "v");
  files::testing::DurableCallsRecorder recorder;
  s.save();
  const auto& calls = recorder.calls();
  ASSERT_EQ(calls.size(), 3u);
  const fs::path temp = calls[0].path;
  EXPECT_EQ(calls[0].what, "fsync file");
  // The temporary sits in the store's own folder, so the rename stays within one filesystem.
  EXPECT_EQ(temp.parent_path(), folder);
  EXPECT_TRUE(files::testing::looks_like_temporary(temp.filename())) << temp;
  EXPECT_EQ(calls[1].what, "rename");
  EXPECT_EQ(calls[1].from, temp);
  EXPECT_EQ(calls[1].path, folder / "resumes.store");
  EXPECT_EQ(calls[2].what, "fsync folder") << "without it a power loss can undo the rename";
  EXPECT_EQ(calls[2].path, folder);
}

// Earlier builds saved through "<store>.tmp-<pid>": what their killed saves left goes on the
// first load (one of this process's number too: this build makes no such names).
TEST_F(StoreTest, OpeningRemovesTheTemporariesOfKilledSavesOfThisStoreOnly) {
  // The child exits at once and is reaped, which yields a pid whose process has ended.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  // The parent of this process is still running, so its temporary counts as a live save and must
  // be kept.
  const std::string alive = std::to_string(::getppid());
  const std::string self = "resumes.store.tmp-" + std::to_string(::getpid());
  const std::vector<std::string> kept = {
      "resumes.store.tmp-" + alive,        // a save still running in another process
      "other.store.tmp-" + dead,           // another store's
      "resumes.store.tmp-" + dead + ".x",  // not the pattern
      "resumes.store.tmp-",
      "resumes.store.tmp-12ab",
      "resumes.store.bak",
      "resumes.store.tmp-" + dead + "0",   // a folder of that name
  };
  std::ofstream(dir_ / "resumes.store") << R"({"k":1})";
  std::ofstream(dir_ / ("resumes.store.tmp-" + dead)) << R"({"half":)";
  std::ofstream(dir_ / self) << R"({"half":)";
  for (const auto& name : kept) {
    // The entry ending in dead+"0" is made as a folder and must survive.
    if (name.ends_with(dead + "0")) {
      fs::create_directory(dir_ / name);
    } else {
      std::ofstream(dir_ / name) << "keep";
    }
  }

  StorePlugin plugin({dir_});
  ASSERT_TRUE(call(plugin, "load", {{"path", "resumes.store"}}).first);
  // Only exact "resumes.store.tmp-<pid>" files are removed, for pids whose process has ended or
  // that belong to this process.
  EXPECT_FALSE(fs::exists(dir_ / ("resumes.store.tmp-" + dead)));
  EXPECT_FALSE(fs::exists(dir_ / self));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  // The store itself loads normally after the cleanup.
  EXPECT_EQ(call(plugin, "get", {{"path", "resumes.store"}, {"key", "k"}}).second.dump(),
            R"({"found":true,"value":1})");
}

TEST_F(StoreTest, OpeningRemovesWhatAKilledSaveLeft) {
  std::ofstream(dir_ / "resumes.store") << R"({"k":1})";
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    // The child starts a real durable save and exits inside the write callback, which leaves a
    // half-written temporary. _exit(1) runs only if the callback returns.
    files::write_file_durably(dir_ / "resumes.store", [](int fd) {
      files::write_all(fd, R"({"half":)");
      ::_exit(0);  // killed half-way
    });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  // A status of 0 shows that the child died inside the callback.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "the save left its temporary";

  StorePlugin plugin({dir_});
  ASSERT_TRUE(call(plugin, "load", {{"path", "resumes.store"}}).first);
  // Loading deletes the temporary and leaves the store's old content untouched.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(read(dir_ / "resumes.store"), R"({"k":1})");
}

// The store holds every candidate's application: a save replaces the file or fails, and never
// writes it in place, where a crash could leave it short.
TEST_F(StoreTest, ASaveNeverWritesInPlace) {
  StoreFile s(dir_ / "resumes.store");
  s.set("k", "old");
  s.save();
  // A second name for the same inode. Writing in place would change it too.
  fs::create_hard_link(dir_ / "resumes.store", dir_ / "copy.store");
  s.set("k", "new");
  s.save();
  EXPECT_NE(read(dir_ / "resumes.store").find("new"), std::string::npos);
  EXPECT_NE(read(dir_ / "copy.store").find("old"), std::string::npos) << "the other name was written in place";
  // After the save, the store is a new inode with a link count of 1, so the save replaced the file
  // rather than rewriting it.
  EXPECT_EQ(fs::hard_link_count(dir_ / "resumes.store"), 1u);

  // In a folder closed to the saving user (as root, user 65534 in a child), over a file open to it.
  fs::remove(dir_ / "copy.store");
  const std::string before = read(dir_ / "resumes.store");
  // As root, the check runs as user 65534. Otherwise it runs as the current user.
  const uid_t saver = ::geteuid() == 0 ? 65534 : ::geteuid();
  // The file is the saver's and 0600, while the folder is 0555. An in-place write would succeed,
  // but a rename cannot, so the save must fail.
  ASSERT_EQ(::chown((dir_ / "resumes.store").c_str(), saver, static_cast<gid_t>(-1)), 0);
  ::chmod((dir_ / "resumes.store").c_str(), 0600);
  ::chmod(dir_.c_str(), 0555);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Groups are cleared, then the gid is set, then the uid. After setuid the process could no
    // longer change its groups. Exit code 2 marks a failed drop.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    // s was copied into the child by fork. Exit 0 means the save threw, and exit 1 means it did
    // not.
    s.set("k", "in place");
    try {
      s.save();
    } catch (const std::runtime_error&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(dir_.c_str(), 0700);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail";
  // The file keeps its content after the child's failed save.
  EXPECT_EQ(read(dir_ / "resumes.store"), before);
}

TEST_F(StoreTest, NothingIsWrittenWhileTheDataFolderCheckFails) {
  // The application's check: the folder at the path is the one it started with.
  const fs::path data = dir_ / "data";
  fs::create_directory(data);
  // Identity is (device, inode), or a zero pair if stat fails.
  const auto identity = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::pair(st.st_dev, st.st_ino) : std::pair(dev_t{}, ino_t{});
  };
  const auto held = identity(data);
  StorePlugin plugin({data});
  // The plug-in calls this check before writing. Its exception text becomes the save's failure
  // answer.
  plugin.check_data_folder_with([&] {
    if (identity(data) != held) throw std::runtime_error(data.string() + ": moved or removed");
  });
  call(plugin, "set", {{"path", "resumes.store"}, {"key", "first"}, {"value", 1}});
  ASSERT_TRUE(call(plugin, "save", {{"path", "resumes.store"}}).first);
  const std::string saved = read(data / "resumes.store");

  // Moved, and a later start's folder made at the path.
  fs::rename(data, dir_ / "moved");
  fs::create_directory(data);
  std::ofstream(data / "resumes.store") << R"({"later":2})";
  // The set still succeeds in memory. Only the save must stop.
  call(plugin, "set", {{"path", "resumes.store"}, {"key", "first"}, {"value", 3}});
  const auto [ok, why] = call(plugin, "save", {{"path", "resumes.store"}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, data.string() + ": moved or removed");
  // The exit save hits the same check and reports the same reason.
  const auto at_exit = plugin.save_all();
  ASSERT_EQ(at_exit.size(), 1u);
  EXPECT_NE(at_exit[0].find(data.string() + ": moved or removed"), std::string::npos) << at_exit[0];
  EXPECT_EQ(read(data / "resumes.store"), R"({"later":2})") << "the later start's store";
  EXPECT_EQ(read(dir_ / "moved" / "resumes.store"), saved);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename().string());
  // Neither the store nor a temporary was written into the new folder.
  EXPECT_EQ(names, std::vector<std::string>{"resumes.store"}) << "no temporary either";

  // Removed: the folder is not made again by path.
  fs::remove_all(data);
  // With the folder gone, the save fails instead of making the folder again.
  EXPECT_FALSE(call(plugin, "save", {{"path", "resumes.store"}}).first);
  EXPECT_FALSE(fs::exists(data));

  // Back in place: saves go on.
  fs::rename(dir_ / "moved", data);
  // The old folder is back under its path, so the identity matches and the pending value 3 is
  // saved.
  ASSERT_TRUE(call(plugin, "save", {{"path", "resumes.store"}}).first);
  StoreFile again(data / "resumes.store");
  again.load();
  EXPECT_EQ(again.entries().dump(), R"([["first",3]])");
}

TEST_F(StoreTest, DefaultDirectoryIsTheAppDataDirWhateverTheCurrentDirectory) {
  ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  auto cwd = fs::current_path();
  // The working folder is "/" so that a save resolved against it could not land in dir_.
  fs::current_path("/");
  StorePlugin plugin;
  AppContext ctx;
  ctx.identifier = "velmora-2024";
  // initialize gives the plug-in its folder from the context's identifier.
  plugin.initialize(ctx);
  call(plugin, "set", {{"path", "resumes.store"}, {"key", "x"}, {"value", 1}});
  EXPECT_TRUE(call(plugin, "save", {{"path", "resumes.store"}}).first);
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(dir_ / "velmora-2024" / "resumes.store"));
}

}  // namespace
}  // namespace quorvane::shell
