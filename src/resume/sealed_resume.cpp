#include "sealed_resume.hpp"

#include <msgpack.hpp>

#include <limits>

namespace quorvane::resume {
namespace {

// msgpack's sbuffer reallocates by doubling; writing into a vector we sized
// up front keeps one copy of d in memory instead of two.
struct VectorWriter {
  std::vector<std::uint8_t>& out;
  void write(const char* data, std::size_t size) {
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(data),
               reinterpret_cast<const std::uint8_t*>(data) + size);
  }
};

void pack_bytes(msgpack::packer<VectorWriter>& packer, std::span<const std::uint8_t> bytes) {
  packer.pack_bin(static_cast<std::uint32_t>(bytes.size()));
  packer.pack_bin_body(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> pack_sealed_resume(const SealedParts& parts) {
  constexpr auto bin_limit = std::numeric_limits<std::uint32_t>::max();
  if (parts.tag.size() > bin_limit || parts.wrapped_key.size() > bin_limit ||
      parts.data.size() > bin_limit) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(1 + 3 + 5 * 3 + parts.tag.size() + parts.wrapped_key.size() + parts.data.size());
  VectorWriter writer{out};
  msgpack::packer<VectorWriter> packer(writer);
  packer.pack_array(4);
  packer.pack(sealed_resume_format);  // positive integers go out in their smallest form
  pack_bytes(packer, parts.tag);
  pack_bytes(packer, parts.wrapped_key);
  pack_bytes(packer, parts.data);
  return out;
}

}  // namespace quorvane::resume
