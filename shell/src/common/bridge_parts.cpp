#include "common/bridge_parts.hpp"

#include <algorithm>
#include <stdexcept>

namespace quorvane::shell {

std::size_t utf8_part_end(std::string_view text, std::size_t from, std::size_t limit) {
  std::size_t end = from + std::min(limit, text.size() - from);
  if (end == text.size()) return end;
  // Back over continuation bytes to the start of the sequence they belong to.
  std::size_t cut = end;
  while (cut > from && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // A limit shorter than one sequence still moves on by a whole one.
  if (cut == from) {
    cut = end;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  }
  return cut;
}

std::optional<std::string> MessageParts::add(std::int64_t id, std::int64_t seq, std::string_view text, bool last) {
  auto it = open_.find(id);
  if (seq == 0) {
    // A first part starts the message afresh, whatever an earlier page left of one.
    it = open_.insert_or_assign(id, Open{}).first;
  } else if (it == open_.end() || it->second.next != seq) {
    if (it != open_.end()) open_.erase(it);
    throw std::invalid_argument("bridge message part " + std::to_string(seq) + " of " + std::to_string(id) +
                                " does not follow the part before it");
  }
  Open& o = it->second;
  o.text.append(text);
  ++o.next;
  if (!last) return std::nullopt;
  std::string whole = std::move(o.text);
  open_.erase(it);
  return whole;
}

AnswerParts::Held AnswerParts::hold(std::string text, std::size_t limit) {
  Answer a{std::move(text), {}, 0};
  for (std::size_t at = 0; at < a.text.size();) a.ends.push_back(at = utf8_part_end(a.text, at, limit));
  const Held held{next_++, a.ends.size()};
  if (held.parts > 0) held_.emplace(held.id, std::move(a));
  return held;
}

std::optional<std::string> AnswerParts::take(std::int64_t id) {
  auto it = held_.find(id);
  if (it == held_.end()) return std::nullopt;
  Answer& a = it->second;
  const std::size_t from = a.next == 0 ? 0 : a.ends[a.next - 1];
  std::string part = a.text.substr(from, a.ends[a.next] - from);
  if (++a.next == a.ends.size()) held_.erase(it);
  return part;
}

}  // namespace quorvane::shell
