#pragma once
#include <string>
#include <vector>

namespace quorvane::pdf {

// One operand of a content-stream operation.
struct Operand {
  enum class Kind { Name, Real, HexString };
  Kind kind = Kind::Real;
  float real = 0;    // Real
  std::string text;  // Name (without the slash) or the raw bytes of a HexString

  static Operand name(std::string n) { return {Kind::Name, 0, std::move(n)}; }
  static Operand number(float v) { return {Kind::Real, v, {}}; }
  static Operand hex(std::string bytes) { return {Kind::HexString, 0, std::move(bytes)}; }
};

struct Operation {
  std::string op;
  std::vector<Operand> operands;
};

// The content of one page's layer: operations in the order they were appended.
class Layer {
 public:
  void append(std::string op, std::vector<Operand> operands = {});
  const std::vector<Operation>& operations() const { return ops_; }
  // The operations as PDF content-stream text.
  std::string content() const;

 private:
  std::vector<Operation> ops_;
};

// Appends the byte as two upper-case hex digits.
void append_hex(std::string& out, unsigned char byte);

// Shortest text that reads back as the same 32-bit float, never with an exponent.
std::string format_real(float v);

}  // namespace quorvane::pdf
