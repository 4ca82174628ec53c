#include "quorvane/shell/store.hpp"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "common/service_error.hpp"
#include "quorvane/files/durable_file.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/shell/paths.hpp"

namespace quorvane::shell {

namespace {

// Earlier builds saved through "<store>.tmp-<pid>".
constexpr std::string_view kLegacyTempMark = ".tmp-";

files::DurableWriteOptions write_options() {
  files::DurableWriteOptions options;
  options.new_file_mode = 0600;  // the candidates' personal data
  // Every candidate's application is in it: a save fails rather than risk it in place.
  options.in_place_when_needed = false;
  return options;
}

// Whether `path` lies inside `folder`, both with every link resolved.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && path != folder;
}

// The store file `name` of the page, in `folder` and nowhere else: no absolute
// name, no "..", and no link (on the way or at the file itself) leading out.
std::filesystem::path store_path(const std::filesystem::path& folder, const std::string& name) {
  const auto refuse = [&name](const std::string& why) {
    // Quoted: a name holding a NUL would otherwise end the text there.
    throw ServiceError("store file " + dump_json(Json(name)) +
                       " refused: " + why);
  };
  const std::filesystem::path relative(name);
  if (files::holds_nul(name)) refuse("the name holds a NUL character");
  if (relative.has_root_path()) refuse("it is not in the data folder");
  for (const auto& part : relative) {
    if (part == "..") refuse("it is not in the data folder");
  }
  const std::filesystem::path path = (folder / relative).lexically_normal();
  std::error_code ec;
  const std::filesystem::path real_folder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) refuse(ec.message());
  std::filesystem::path landing;
  try {
    // Where a save lands: a link at the name is followed, as the durable writer does.
    landing = std::filesystem::weakly_canonical(files::write_target(path), ec);
  } catch (const std::system_error& e) {
    refuse(e.what());
  }
  if (ec) refuse(ec.message());
  if (!inside(landing, real_folder)) refuse("a link leads out of the data folder");
  return path;
}

}  // namespace

void StoreFile::load() {
  // A kill between writing and renaming leaves the temporary file behind.
  files::remove_stale_temporaries(path_, kLegacyTempMark);
  std::string text;
  try {
    // Never waits on a FIFO or device put in the store's place.
    text = files::read_regular_file(path_.string(), files::whole_file_limit);
  } catch (const files::ReadError& e) {
    if (e.error() == ENOENT || e.error() == ENOTDIR) {  // no file yet
      data_ = Json::object();
      return;
    }
    throw std::runtime_error(path_.string() + ": cannot read: " + e.what());
  }
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    data_ = Json::object();
    return;
  }
  Json j = parse_json_or_discarded(text);
  if (j.is_discarded() || !j.is_object()) {
    throw std::runtime_error(path_.string() + ": not a JSON object");
  }
  data_ = std::move(j);
}

void StoreFile::save() {
  if (check_) check_();
  const std::string text = dump_json(data_, 2);
  std::error_code ec;
  if (path_.has_parent_path()) {
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) throw std::runtime_error(path_.parent_path().string() + ": cannot create folder: " + ec.message());
  }
  try {
    files::write_file_durably(path_, [&](int fd) { files::write_all(fd, text); }, write_options());
  } catch (const std::system_error& e) {
    throw std::runtime_error(path_.string() + ": " + e.what());
  }
  before_clear_.reset();
}

const Json* StoreFile::get(const std::string& key) const {
  auto it = data_.find(key);
  return it == data_.end() ? nullptr : &*it;
}

void StoreFile::set(const std::string& key, Json value) { data_[key] = std::move(value); }

void StoreFile::clear() {
  if (!before_clear_) before_clear_ = std::move(data_);
  data_ = Json::object();
}

void StoreFile::undo_clear() {
  if (!before_clear_) return;
  data_ = std::move(*before_clear_);
  before_clear_.reset();
}

Json StoreFile::entries() const {
  Json out = Json::array();
  for (auto& [k, v] : data_.items()) out.push_back(Json::array({k, v}));
  return out;
}

StorePlugin::StorePlugin(StoreOptions options) : options_(std::move(options)) {}

void StorePlugin::initialize(const AppContext& context) {
  if (options_.directory.empty()) options_.directory = app_data_dir(context.identifier);
}

StoreFile& StorePlugin::open(const std::string& file) {
  if (file.empty()) throw ServiceError("store file name must not be empty");
  // Checked at every use: a link may have been put in place since the last.
  const std::filesystem::path path = store_path(options_.directory, file);
  auto it = stores_.find(path);
  if (it != stores_.end()) return *it->second;
  auto store = std::make_unique<StoreFile>(path, data_folder_check_);
  store->load();
  return *stores_.emplace(path, std::move(store)).first->second;
}

void StorePlugin::invoke(std::string_view operation, Invocation invocation) {
  try {
    const Json& args = invocation.args();
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
      throw ServiceError("store " + std::string(operation) + " needs the store file path");
    }
    StoreFile& store = open(args["path"].get<std::string>());
    auto key = [&]() -> std::string {
      auto k = args.find("key");
      if (k == args.end() || !k->is_string()) throw ServiceError("store " + std::string(operation) + " needs a key");
      return k->get<std::string>();
    };
    if (operation == "load") {
      invocation.resolve(nullptr);
    } else if (operation == "has") {
      invocation.resolve(store.has(key()));
    } else if (operation == "get") {
      const Json* v = store.get(key());
      invocation.resolve(v ? Json{{"found", true}, {"value", *v}} : Json{{"found", false}});
    } else if (operation == "set") {
      std::string k = key();
      store.set(k, args.contains("value") ? args["value"] : Json(nullptr));
      invocation.resolve(nullptr);
    } else if (operation == "clear") {
      store.clear();
      invocation.resolve(nullptr);
    } else if (operation == "undo_clear") {
      store.undo_clear();
      invocation.resolve(nullptr);
    } else if (operation == "entries") {
      invocation.resolve(store.entries());
    } else if (operation == "save") {
      store.save();
      invocation.resolve(nullptr);
    } else {
      invocation.reject("store has no operation " + std::string(operation));
    }
  } catch (const std::exception& e) {
    invocation.reject(e.what());
  }
}

std::vector<std::string> StorePlugin::save_all() {
  std::vector<std::string> failures;
  for (auto& [path, store] : stores_) {
    try {
      store->save();
    } catch (const std::exception& e) {
      failures.push_back(std::string("store ") + path.string() + " was not saved: " + e.what());
    }
  }
  return failures;
}

void StorePlugin::on_page_gone() {
  // A restore cut off between its clear and its save: the store as it was before.
  for (auto& [path, store] : stores_) store->undo_clear();
}

void StorePlugin::on_exit() {
  for (const auto& failure : save_all()) std::cerr << "quorvane: " << failure << '\n';
}

}  // namespace quorvane::shell
