#include "temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include "quorvane/files/unique_fd.hpp"

namespace quorvane::files::temporaries {
namespace {

constexpr std::string_view kPrefix = ".qv-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kCheckDigits = 8;
constexpr std::size_t kNameSize = kPrefix.size() + kRandomDigits + 1 + kCheckDigits + kSuffix.size();
constexpr char kHex[] = "0123456789abcdef";

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdef";

bool all_of(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// FNV-1a of the random digits under a text of our own: a name copied by hand or made by
// another program fails it.
std::array<char, kCheckDigits> check_of(std::string_view random) {
  std::uint32_t hash = 2166136261u;
  for (const std::string_view part : {std::string_view("quorvane durable temporary "), random}) {
    for (const char c : part) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 16777619u;
    }
  }
  std::array<char, kCheckDigits> out{};
  for (std::size_t i = kCheckDigits; i-- > 0; hash >>= 4) out[i] = kHex[hash & 0xf];
  return out;
}

std::optional<pid_t> pid_of(std::string_view digits) {
  if (!all_of(digits, kDigits) || digits.size() > 9 || digits[0] == '0') return std::nullopt;
  pid_t pid = 0;
  for (const char c : digits) pid = pid * 10 + (c - '0');
  return pid;
}

// The writer's process number in a temporary of an earlier build: ".<name>.<pid>.<count>.<16 hex>.tmp".
std::optional<pid_t> dotted_owner(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
  const auto field = [&rest]() -> std::optional<std::string_view> {
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view last = rest.substr(dot + 1);
    rest = rest.substr(0, dot);
    return last;
  };
  const auto random = field();
  const auto count = field();
  const auto pid = field();
  if (!random || !count || !pid || rest.empty()) return std::nullopt;
  if (random->size() != kRandomDigits || !all_of(*random, kHexDigits) || !all_of(*count, kDigits)) return std::nullopt;
  return pid_of(*pid);
}

// The writer's process number in "<target name><mark><pid>", the store's temporary of earlier builds.
std::optional<pid_t> marked_owner(std::string_view name, std::string_view target, std::string_view mark) {
  if (mark.empty() || !name.starts_with(target) || !name.substr(target.size()).starts_with(mark)) return std::nullopt;
  return pid_of(name.substr(target.size() + mark.size()));
}

// This process's temporaries being written.
class Held {
 public:
  void add(const struct stat& st) {
    const std::lock_guard lock(mutex_);
    files_.emplace(st.st_dev, st.st_ino);
  }
  void remove(const struct stat& st) {
    const std::lock_guard lock(mutex_);
    files_.erase({st.st_dev, st.st_ino});
  }
  bool has(const struct stat& st) {
    const std::lock_guard lock(mutex_);
    return files_.contains({st.st_dev, st.st_ino});
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<dev_t, ino_t>> files_;
};

Held& held() {
  static Held files;
  return files;
}

// Whether an earlier build's temporary has lost its writer. This build makes no such names: one
// of this process's own number is an earlier process's (in a sandbox every run may get the same).
bool process_gone(pid_t pid) { return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH); }

// Removes `name` if it is a regular file of ours with one name that no writer holds locked.
// `owner`: the process number of an earlier build's temporary, which took no lock.
void remove_if_stale(int folder, const char* name, std::optional<pid_t> owner) {
  struct stat seen {};
  if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() || seen.st_nlink != 1) return;
  if (owner ? !process_gone(*owner) : held().has(seen)) return;
  // O_NONBLOCK: a lease or a FIFO put there meanwhile answers at once.
  constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folder, name, O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(folder, name, O_WRONLY | flags);
  if (fd < 0) return;
  const UniqueFd open(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;  // its writer lives, or no lock is to be had here
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || now.st_nlink != 1) return;
  ::unlinkat(folder, name, 0);
}

}  // namespace

std::string fresh_name() {
  static thread_local std::random_device device;
  std::string name(kPrefix);
  for (std::size_t i = 0; i < kRandomDigits / 8; ++i) {
    auto word = device();
    for (int j = 0; j < 8; ++j, word >>= 4) name += kHex[word & 0xf];
  }
  const auto check = check_of(std::string_view(name).substr(kPrefix.size()));
  name += '-';
  name.append(check.data(), check.size());
  name += kSuffix;
  return name;
}

bool is_ours(std::string_view name) {
  if (name.size() != kNameSize || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view random = name.substr(kPrefix.size(), kRandomDigits);
  const std::string_view check = name.substr(kPrefix.size() + kRandomDigits + 1, kCheckDigits);
  if (name[kPrefix.size() + kRandomDigits] != '-' || !all_of(random, kHexDigits)) return false;
  const auto expected = check_of(random);
  return check == std::string_view(expected.data(), expected.size());
}

bool lock_new(int fd) {
  // Held until the rename: a tidy-up that can take it knows the writer is gone. Where the file
  // system has no locks, no tidy-up can take one either.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return false;
  held().add(st);
  return true;
}

void release(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) == 0) held().remove(st);
}

void remove_stale(int folder_fd, std::string_view target_name, std::string_view legacy_mark) noexcept {
  const int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  // Only names of the right shape cost more than a look at the name.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (is_ours(name)) {
      remove_if_stale(folder_fd, entry->d_name, std::nullopt);
    } else if (const auto owner = dotted_owner(name)) {
      remove_if_stale(folder_fd, entry->d_name, owner);
    } else if (const auto marked = marked_owner(name, target_name, legacy_mark)) {
      remove_if_stale(folder_fd, entry->d_name, marked);
    }
  }
  ::closedir(dir);
}

}  // namespace quorvane::files::temporaries
