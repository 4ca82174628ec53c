#pragma once

namespace quorvane::files {

// Owns a file descriptor and closes it once; -1 owns nothing.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  // Closes now and answers close(2)'s result: it can report a failed write-back.
  int close();

 private:
  int fd_;
};

}  // namespace quorvane::files
