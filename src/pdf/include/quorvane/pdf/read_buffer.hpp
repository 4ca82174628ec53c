#pragma once
#include <cstddef>
#include <cstdint>

namespace quorvane::pdf {

// Memory to read into, its pages put in place in one go: where the pages of fresh memory are
// touched one by one, that costs more than the reading itself on some machines. Throws
// std::bad_alloc.
class ReadBuffer {
 public:
  explicit ReadBuffer(std::size_t size);
  ~ReadBuffer();
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

}  // namespace quorvane::pdf
