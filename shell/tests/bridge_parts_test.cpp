/*
 * Tests how bridge traffic is split and joined. AnswerParts holds an answer and hands it out one
 * part per take, each at most the limit and never cut inside a UTF-8 sequence, and forgets the
 * answer after its last part. MessageParts joins numbered parts per message id and returns the
 * whole text only with the part marked last; a part out of order throws and drops its message.
 * utf8_part_end is the cut point on its own.
 */
#include "common/bridge_parts.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::shell {
namespace {

// Every part of a held answer, as many as the hold said.
std::vector<std::string> take_all(AnswerParts& answers, const AnswerParts::Held& held) {
  // Takes exactly held.parts parts; a missing one throws, so the test fails loudly rather than
  // comparing a short list.
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < held.parts; ++i) {
    auto part = answers.take(held.id);
    if (!part) throw std::logic_error("answer not held");
    parts.push_back(*part);
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

TEST(BridgeParts, AnAnswerIsTakenWholeInPartsNoLongerThanTheLimitAndThenForgotten) {
  AnswerParts answers;
  // Ten bytes at a limit of 4 make three parts: 4, 4 and 2.
  const auto held = answers.hold(std::string(10, 'a'), 4);
  EXPECT_EQ(held.parts, 3U);
  EXPECT_EQ(take_all(answers, held), (std::vector<std::string>{"aaaa", "aaaa", "aa"}));
  EXPECT_FALSE(answers.take(held.id)) << "an answer taken to its end is held no more";
  EXPECT_EQ(answers.held(), 0U);
}

TEST(BridgeParts, PartsOfAnAnswerNeverSplitAUtf8Sequence) {
  // "备" and "份" are three bytes each, "😀" four; limits below, at and above a sequence.
  const std::string text = "a备份😀b" + std::string("备份😀");
  // Limits 1 to 3 are shorter than the three- and four-byte sequences, so a part may go over the
  // limit to keep a sequence whole; the size bound is checked only from 4 up.
  for (std::size_t limit : {1, 2, 3, 4, 5, 7}) {
    AnswerParts answers;
    const auto parts = take_all(answers, answers.hold(text, limit));
    EXPECT_EQ(joined(parts), text) << limit;
    EXPECT_EQ(answers.held(), 0U) << limit;
    for (const auto& p : parts) {
      ASSERT_FALSE(p.empty()) << limit;
      // A byte of the form 10xxxxxx continues a sequence, so no part may begin with one.
      EXPECT_NE(static_cast<unsigned char>(p.front()) & 0xC0, 0x80) << "a part starts inside a sequence: " << limit;
      if (limit >= 4) {
        EXPECT_LE(p.size(), limit);
      }
    }
  }
}

TEST(BridgeParts, HeldAnswersAreTakenEachOnItsOwnAndUnknownOnesAreNotHeld) {
  AnswerParts answers;
  const auto a = answers.hold("aaaaaa", 4);
  const auto b = answers.hold("bbb", 4);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(answers.take(a.id), "aaaa");
  EXPECT_EQ(take_all(answers, b), std::vector<std::string>{"bbb"});
  EXPECT_EQ(answers.take(a.id), "aa");
  EXPECT_FALSE(answers.take(b.id + 100));
  // An empty answer has no parts and so is not held.
  EXPECT_EQ(answers.hold("", 4).parts, 0U) << "nothing to take, nothing held";
  answers.hold("c", 4);
  answers.clear();
  EXPECT_EQ(answers.held(), 0U);
}

TEST(BridgeParts, AMessageIsWholeWithItsLastPart) {
  MessageParts parts;
  // Ids 7 and 9 are interleaved; each message is joined from its own parts and comes back only
  // with its last.
  EXPECT_FALSE(parts.add(7, 0, "{\"k", false));
  EXPECT_FALSE(parts.add(9, 0, "[1,", false));
  EXPECT_FALSE(parts.add(7, 1, "ey\":", false));
  EXPECT_EQ(parts.add(9, 1, "2]", true), "[1,2]");
  EXPECT_EQ(parts.add(7, 2, "1}", true), "{\"key\":1}");
  EXPECT_EQ(parts.open(), 0U);
  EXPECT_EQ(parts.add(3, 0, "x", true), "x") << "a message of one part";
}

TEST(BridgeParts, APartOutOfOrderIsRefusedAndDropsItsMessage) {
  MessageParts parts;
  EXPECT_THROW(parts.add(1, 1, "b", true), std::invalid_argument) << "no first part";
  EXPECT_FALSE(parts.add(1, 0, "a", false));
  // Skipping part 1 drops the message begun with part 0, so even the right next part is refused
  // afterwards.
  EXPECT_THROW(parts.add(1, 2, "c", true), std::invalid_argument) << "a part left out";
  EXPECT_EQ(parts.open(), 0U);
  EXPECT_THROW(parts.add(1, 1, "b", true), std::invalid_argument) << "the message is gone";
}

TEST(BridgeParts, AFirstPartStartsItsMessageAfresh) {
  // What a page left half sent before it was reloaded is not put before the next page's.
  MessageParts parts;
  EXPECT_FALSE(parts.add(1, 0, "old", false));
  EXPECT_FALSE(parts.add(1, 0, "n", false));
  EXPECT_EQ(parts.add(1, 1, "ew", true), "new");
}

TEST(BridgeParts, Utf8PartEndStaysInsideTheText) {
  const std::string text = "ab备";
  EXPECT_EQ(utf8_part_end(text, 0, 100), text.size());
  // "ab备" is a, b, then 备 at bytes 2 to 4; from 0 a limit of 3 would end inside 备, so the end
  // moves back to 2. From 2 a limit of 1 takes all of 备, ending at 5.
  EXPECT_EQ(utf8_part_end(text, 0, 3), 2U) << "back to the start of the sequence";
  EXPECT_EQ(utf8_part_end(text, 2, 1), text.size()) << "a limit shorter than the sequence takes it whole";
  EXPECT_EQ(utf8_part_end(text, text.size(), 4), text.size());
}

}  // namespace
}  // namespace quorvane::shell
