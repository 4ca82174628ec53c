/*
 * Builds a page's content stream: Layer keeps operations in append order, and content() renders
 * each one as its operands, each followed by a space, then the operator and a newline.
 */
#include "layer.hpp"

#include <charconv>
#include <cmath>

namespace quorvane::pdf {

std::string format_real(float v) {
  if (!std::isfinite(v)) v = 0;
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

void append_hex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

void Layer::append(std::string op, std::vector<Operand> operands) {
  ops_.push_back(Operation{std::move(op), std::move(operands)});
}

std::string Layer::content() const {
  std::string out;
  for (const auto& o : ops_) {
    for (const auto& a : o.operands) {
      switch (a.kind) {
        case Operand::Kind::Name:
          out += '/';
          out += a.text;
          break;
        case Operand::Kind::Real:
          out += format_real(a.real);
          break;
        case Operand::Kind::HexString:
          out += '<';
          // Each byte becomes two hex digits, high nibble first: the bytes 0x01 0xFF give <01FF>.
          for (const char c : a.text) append_hex(out, static_cast<unsigned char>(c));
          out += '>';
          break;
      }
      out += ' ';
    }
    // Example: the operands 10 and 20 with the operator m render as "10 20 m".
    out += o.op;
    out += '\n';
  }
  return out;
}

}  // namespace quorvane::pdf
