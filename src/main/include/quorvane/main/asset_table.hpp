#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/shell/app_context.hpp"

namespace quorvane::main {

// One file of the front end's build output, brotli-compressed at build time.
struct EmbeddedAsset {
  std::string_view key;  // path with a leading "/", e.g. "/assets/index.js"
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // bytes once decompressed
};

// The table compiled into the program, sorted by key.
std::span<const EmbeddedAsset> embedded_assets();

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key);

// Decompressed bytes; throws std::runtime_error when the data is corrupt.
std::vector<std::uint8_t> decompress(const EmbeddedAsset& asset);

// Content type by extension, else by the bytes, else application/octet-stream.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

// Percent-decodes as UTF-8; invalid sequences become U+FFFD.
std::string percent_decode(std::string_view text);

// Answers a request path of the custom scheme (what follows the origin):
// the path, then path + ".html", then path + "/index.html", then "index.html".
std::optional<shell::Asset> serve_asset(std::span<const EmbeddedAsset> table,
                                        std::string_view url_path);

}  // namespace quorvane::main
