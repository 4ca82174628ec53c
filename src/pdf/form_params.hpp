#pragma once
#include <map>
#include <string>
#include <vector>

#include "form_error.hpp"
#include "quorvane/json/json.hpp"

namespace quorvane::pdf {

// Display texts of one form, by parameter name.
using FormParams = std::map<std::string, std::string>;

// The fixed commitment text printed in the last cell of page 2.
extern const char* const kCommitmentText;

// A fresh map holding only the fixed `commitment` entry.
FormParams make_form_params();

// A millisecond count that names no calendar instant (negative and not whole seconds).
class DateError : public FormError {
 public:
  using FormError::FormError;
};

// Writes every display text taken from `doc` (a parsed ResumeDoc) into `params`.
// Throws DateError when one of the document's dates cannot be converted.
void build_form_params(const Json& doc, FormParams& params);

// Calendar date at UTC+8 in the style "day", "month", "month1" or "year"; the empty text
// for any other style. Values that are not JSON integers count as 0.
std::string format_date_ms(const Json& value, const std::string& style);
std::string format_integer(const Json& value);
std::string format_number(const Json& value);
std::vector<std::string> format_language_abilities(const Json& list);

}  // namespace quorvane::pdf
