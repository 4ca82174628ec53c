#include "common/file_service.hpp"

#include <cstring>
#include <string_view>
#include <system_error>

#include "common/service_error.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/files/output_file.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::shell {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int err) {
  throw ServiceError(std::string("failed to ") + what + " file at path: " + path.string() +
                     " with error: " + std::strerror(err) + " (os error " + std::to_string(err) + ")");
}

// Never waits on a FIFO or device the page names, and refuses at once, unread, a
// file larger than the page could carry.
std::string read_all(const std::filesystem::path& path) {
  try {
    return files::read_regular_file(path.string(), page_read_limit);
  } catch (const files::ReadError& e) {
    if (e.error() != 0) fail("read", path, e.error());
    throw ServiceError("failed to read file at path: " + path.string() + " with error: " + e.what());
  }
}

// A regular file (or a new one) is replaced whole and durably, so that a write
// stopped half-way leaves the earlier file as it was (one that cannot be
// replaced so is written in place); a pipe or device is written in place, and
// one that would block fails: a FIFO without a reader at once, one whose reader
// takes nothing after a few seconds.
void write_all(const std::filesystem::path& path, std::string_view data) {
  const char* stage = "create";
  try {
    files::OutputFile out(path);
    stage = "write";
    out.write(data);
    out.commit();
  } catch (const std::system_error& e) {
    fail(stage, path, e.code().value());
  }
}

}  // namespace

FileService::FileService(std::vector<std::string> allow, std::vector<std::string> deny,
                         std::filesystem::path documents)
    : FileService(PathScope({std::move(allow), {}, std::move(deny)}, {{}, std::move(documents)})) {}

FileService::FileService(PathScope scope) : scope_(std::move(scope)) {}

bool FileService::exists(const std::filesystem::path& path) const {
  scope_.check(path, Access::read);
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string FileService::read_text(const std::filesystem::path& path) const {
  scope_.check(path, Access::read);
  std::string data = read_all(path);
  if (!text::is_valid_utf8(data)) throw ServiceError("file at path: " + path.string() + " is not valid UTF-8 text");
  return data;
}

std::string FileService::read_bytes(const std::filesystem::path& path) const {
  scope_.check(path, Access::read);
  return read_all(path);
}

void FileService::write_text(const std::filesystem::path& path, const std::string& text) const {
  scope_.check(path, Access::write);
  write_all(path, text);
}

void FileService::write_bytes(const std::filesystem::path& path, const std::string& bytes) const {
  scope_.check(path, Access::write);
  write_all(path, bytes);
}

}  // namespace quorvane::shell
