/*
 * Allocates a zero-filled anonymous private mapping of at least one byte, its pages faulted in up
 * front by MAP_POPULATE and unmapped on destruction; failure throws std::bad_alloc.
 */
#include "quorvane/pdf/read_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace quorvane::pdf {

ReadBuffer::ReadBuffer(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(p);
}

ReadBuffer::~ReadBuffer() { ::munmap(data_, size_); }

}  // namespace quorvane::pdf
