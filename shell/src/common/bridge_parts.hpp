#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvane::shell {

// Messages and answers of tens of megabytes cross the bridge in parts of at most this many
// bytes: the window and the page each copy one part at a time, and what else is under way
// (a frame, an input, another call) gets its turn in between.
inline constexpr std::size_t kBridgePartBytes = std::size_t{4} << 20;

// Where a part of `text` that starts at `from` ends: at most `limit` bytes on, and never
// inside a UTF-8 sequence (a part is a text of its own on the page).
std::size_t utf8_part_end(std::string_view text, std::size_t from, std::size_t limit);

// The page's long messages, put together from their parts in the order they came.
class MessageParts {
 public:
  // Adds part `seq` (0 for the first) of message `id`; answers the whole text with its last
  // part. Throws std::invalid_argument for a part that does not follow the one before it.
  std::optional<std::string> add(std::int64_t id, std::int64_t seq, std::string_view text, bool last);
  void clear() { open_.clear(); }
  std::size_t open() const { return open_.size(); }

 private:
  struct Open {
    std::string text;
    std::int64_t next = 0;  // the part that comes next
  };
  std::unordered_map<std::int64_t, Open> open_;
};

// Long answers, held until the page has taken them part by part.
class AnswerParts {
 public:
  struct Held {
    std::int64_t id;
    std::size_t parts;  // how many the page is to take
  };

  Held hold(std::string text, std::size_t limit = kBridgePartBytes);
  // The next part of answer `id`; nothing for an answer not held (or already taken whole).
  std::optional<std::string> take(std::int64_t id);
  void clear() { held_.clear(); }
  std::size_t held() const { return held_.size(); }

 private:
  struct Answer {
    std::string text;
    std::vector<std::size_t> ends;  // where each part ends
    std::size_t next = 0;           // the part taken next
  };
  std::unordered_map<std::int64_t, Answer> held_;
  std::int64_t next_ = 1;
};

}  // namespace quorvane::shell
