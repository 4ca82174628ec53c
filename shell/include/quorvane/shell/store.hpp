#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/json/json.hpp"
#include "quorvane/shell/plugin.hpp"

namespace quorvane::shell {

// One store file: a JSON object of keys to values, in insertion order.
class StoreFile {
 public:
  // `check`, when given, is made before every write (see DataFolderCheck).
  explicit StoreFile(std::filesystem::path path, DataFolderCheck check = {})
      : path_(std::move(path)), check_(std::move(check)) {}

  // Reads the file; a missing file is an empty store. Throws std::runtime_error
  // with the path and the reason when the file exists but cannot be read or parsed,
  // at once for what is no regular file (a FIFO never makes it wait) or is larger
  // than files::whole_file_limit.
  // Temporary files that killed saves of this store left behind are removed.
  void load();
  // Writes the store durably (files::write_file_durably, never in place), so a failed
  // save leaves the old file whole. Throws std::runtime_error on failure, and writes
  // nothing when the check fails. Once written, what a clear set aside is dropped.
  void save();

  const std::filesystem::path& path() const { return path_; }
  bool has(const std::string& key) const { return data_.contains(key); }
  const Json* get(const std::string& key) const;
  void set(const std::string& key, Json value);
  // Empties the store. What it held before its first clear since the last save is
  // set aside (moved, not copied) until a save succeeds, for undo_clear.
  void clear();
  // Brings back what that first clear set aside, dropping every change since; a
  // store with nothing set aside stays as it is.
  void undo_clear();
  Json entries() const;  // [[key, value], ...]

 private:
  std::filesystem::path path_;
  DataFolderCheck check_;
  Json data_ = Json::object();
  std::optional<Json> before_clear_;
};

struct StoreOptions {
  // Where the store files live; empty: the application data directory.
  std::filesystem::path directory;
};

// The "store" plug-in: has, get, set, clear, undo_clear, entries, save (and load)
// on named store files; at the exit event every loaded store is written to its file.
// When the page is gone, a clear that it had not saved yet is undone.
class StorePlugin : public Plugin {
 public:
  explicit StorePlugin(StoreOptions options = {});
  std::string_view name() const override { return "store"; }
  // Every store is written only while the application's data folder is in place.
  void check_data_folder_with(DataFolderCheck check) override { data_folder_check_ = std::move(check); }
  void initialize(const AppContext& context) override;
  void invoke(std::string_view operation, Invocation invocation) override;
  void on_exit() override;
  void on_page_gone() override;

  // The store for a file name (relative to the directory), loading it on first use.
  // A name that leads out of the directory (absolute, "..", a link) is refused.
  StoreFile& open(const std::string& file);
  // Saves every loaded store; returns one "path: error" text per failure.
  std::vector<std::string> save_all();

 private:
  StoreOptions options_;
  DataFolderCheck data_folder_check_;
  std::map<std::filesystem::path, std::unique_ptr<StoreFile>> stores_;
};

}  // namespace quorvane::shell
