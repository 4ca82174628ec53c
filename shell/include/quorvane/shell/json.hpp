#pragma once
#include <nlohmann/json.hpp>

namespace quorvane {
// Member order is kept: replies and stored records go back out as they came in.
using Json = nlohmann::ordered_json;
}  // namespace quorvane
