#include "quorvane/files/mapped_file.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace quorvane::files {
namespace {

// The mappings alive, where the SIGBUS handler can read them without a lock: a slot is taken by
// setting its size, then its start; it is given back by clearing its start.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::size_t> size{0};
};
std::array<Slot, 32> slots;
std::uintptr_t page_size = 4096;
struct sigaction before {};

void on_sigbus(int number, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load();
    if (begin == 0 || at < begin || at - begin >= slot.size.load()) continue;
    // Our file shrank under its mapping: zeros in place of the page it lost, and the read goes on.
    void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
    if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
  }
  // Not ours: what the handler before would have done.
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) return before.sa_sigaction(number, info, context);
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) return before.sa_handler(number);
  ::signal(SIGBUS, SIG_DFL);  // the fault comes again and ends the process as it would have
}

void install_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &before);
  });
}

Slot* take_slot(const void* data, std::size_t size) {
  for (Slot& slot : slots) {
    std::size_t free = 0;
    if (!slot.size.compare_exchange_strong(free, size)) continue;
    slot.begin.store(reinterpret_cast<std::uintptr_t>(data));
    return &slot;
  }
  return nullptr;
}

std::int64_t mtime_of(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

MappedFile::MappedFile(const std::string& path, std::size_t limit) : file_(path) {
  const auto fail = [](int error) { return ReadError(std::system_category().message(error), error); };
  struct stat st {};
  if (::fstat(file_.fd(), &st) != 0) throw fail(errno);
  size_ = static_cast<std::size_t>(st.st_size);
  mtime_ns_ = mtime_of(st);
  if (size_ > limit) throw ReadError("larger than " + std::to_string(limit) + " bytes", 0);
  if (size_ == 0) return;
  install_handler();
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file_.fd(), 0);
  if (data == MAP_FAILED) throw fail(errno);
  if (take_slot(data, size_) == nullptr) {
    ::munmap(data, size_);
    throw ReadError("too many files mapped at once", 0);
  }
  data_ = static_cast<const std::uint8_t*>(data);
}

MappedFile::~MappedFile() {
  if (data_ == nullptr) return;
  for (Slot& slot : slots) {
    if (slot.begin.load() != reinterpret_cast<std::uintptr_t>(data_)) continue;
    slot.begin.store(0);
    slot.size.store(0);
    break;
  }
  ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool MappedFile::changed() const {
  struct stat st {};
  return ::fstat(file_.fd(), &st) != 0 || static_cast<std::size_t>(st.st_size) != size_ || mtime_of(st) != mtime_ns_;
}

}  // namespace quorvane::files
