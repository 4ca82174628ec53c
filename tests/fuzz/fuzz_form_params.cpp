// build_form_params on arbitrary JSON, as generate_resume_pdf hands it the document.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz_support.hpp"
#include "form_params.hpp"
#include "quorvane/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const Json doc = parse_json_or_discarded(fuzz::text_of(data, size));
  if (doc.is_discarded()) return 0;
  pdf::FormParams params = pdf::make_form_params();
  try {
    pdf::build_form_params(doc, params);
  } catch (const std::exception&) {
    return 0;  // generate_resume_pdf answers its error form for any of these
  }
  for (const auto& [name, value] : params) {
    fuzz::check(text::is_valid_utf8(value), "a display text that is not UTF-8");
  }
  return 0;
}
