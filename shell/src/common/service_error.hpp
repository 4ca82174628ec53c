#pragma once
#include <stdexcept>
#include <string>

namespace quorvane::shell {

// A service refused or failed; what() is the text the page's promise rejects with.
class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvane::shell
