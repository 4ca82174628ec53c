// Request paths of the program's own scheme: percent-decoding and the lookup.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "quorvane/main/asset_table.hpp"
#include "quorvane/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const auto path = fuzz::text_of(data, size);
  // Whatever the percent escapes decode to must still be valid UTF-8.
  fuzz::check(text::is_valid_utf8(main::percent_decode(path)), "a decoded path that is not UTF-8");
  // Any asset served for a path must also be found in the table under its own key.
  if (const auto asset = main::serve_asset(main::embedded_assets(), path)) {
    fuzz::check(main::find_asset(main::embedded_assets(), asset->key) != nullptr, "an asset outside the table");
  }
  return 0;
}
