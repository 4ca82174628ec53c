#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace quorvane::pdf {

// A failure of the form, worded for the user: what() is the message of its PdfResult.
class FormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of the failure PdfResult for `failure`: a FormError's own text; "Error: " and the
// system's text for a failure of the system; "Error: " and what() for anything else.
std::string failure_message(std::exception_ptr failure);

}  // namespace quorvane::pdf
