#include "sealed_resume.hpp"

#include <msgpack.hpp>

#include <limits>

namespace quorvane::resume {
namespace {

constexpr std::size_t tag_size = 32;

// Appends to a buffer sized up front.
struct BytesWriter {
  crypto::Bytes& out;
  void write(const char* data, std::size_t size) {
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(data),
               reinterpret_cast<const std::uint8_t*>(data) + size);
  }
};

}  // namespace

std::optional<SealedImage> lay_out_sealed_resume(std::span<const std::uint8_t> wrapped_key, std::size_t d_size) {
  constexpr auto bin_limit = std::numeric_limits<std::uint32_t>::max();
  if (wrapped_key.size() > bin_limit || d_size > bin_limit) return std::nullopt;
  SealedImage image;
  image.bytes.reserve(1 + 3 + 5 * 3 + tag_size + wrapped_key.size() + d_size);
  BytesWriter writer{image.bytes};
  msgpack::packer<BytesWriter> packer(writer);
  packer.pack_array(4);
  packer.pack(sealed_resume_format);  // positive integers go out in their smallest form
  packer.pack_bin(static_cast<std::uint32_t>(tag_size));
  image.tag_offset = image.bytes.size();
  image.bytes.resize(image.bytes.size() + tag_size, 0);
  packer.pack_bin(static_cast<std::uint32_t>(wrapped_key.size()));
  packer.pack_bin_body(reinterpret_cast<const char*>(wrapped_key.data()),
                       static_cast<std::uint32_t>(wrapped_key.size()));
  packer.pack_bin(static_cast<std::uint32_t>(d_size));
  image.data_offset = image.bytes.size();
  image.bytes.resize(image.data_offset + d_size);  // written by the caller, so not zero-filled here
  return image;
}

}  // namespace quorvane::resume
