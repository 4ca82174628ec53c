/*
 * Maps a regular file read-only and privately, and records its size and its modification time in
 * nanoseconds; the mapping is undone when the last shared owner lets it go.
 */
#include "quorvane/pdf/mapped_file.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "quorvane/files/input_file.hpp"

namespace quorvane::pdf {

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path, std::size_t limit) {
  const files::InputFile file(path);
  const auto fail = [](int error) { return files::ReadError(std::system_category().message(error), error); };
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) throw fail(errno);
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > limit) throw files::ReadError("larger than " + std::to_string(limit) + " bytes", 0);
  void* data = nullptr;
  // An empty file is not mapped, since mmap refuses a zero length; data stays null and the
  // destructor skips munmap.
  if (size != 0) {
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (data == MAP_FAILED) throw fail(errno);
  }
  const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // A mapping stays valid after the descriptor it was made from is closed, so it holds once file
  // is gone.
  return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::uint8_t*>(data), size, mtime));
}

MappedFile::~MappedFile() {
  if (size_ != 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace quorvane::pdf
