#include "quorvane/text/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::text {
namespace {

TEST(Base64, RoundTrips) {
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                                   std::string("foob"), std::string("fooba"), std::string("foobar"),
                                   std::string("\0\xff\x80", 3)}) {
    const std::string text = base64_encode(bytes);
    const auto back = base64_decode(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
}

TEST(Base64, StandardAlphabetWithPadding) {
  EXPECT_EQ(base64_decode(""), "");
  EXPECT_EQ(base64_decode("TWFu"), "Man");
  EXPECT_EQ(base64_decode("TWE="), "Ma");
  EXPECT_EQ(base64_decode("TQ=="), "M");
  EXPECT_EQ(base64_decode("+/+/"), std::string("\xFB\xFF\xBF"));
}

TEST(Base64, OnlyTheEncodersOwnTextIsTaken) {
  for (const char* bad : {"TQ", "TWE", "TQ=", "T===", "TW=u", "TW-_", "TWFu\n", "TR==", "TWF=",  // bits left over
                          "Zm9", "Zm9v!A==", "Zg=a", "=Zg=", "Zg==Zg=="})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

// A pad character followed by data, where the bits a single pad character drops are zero: only
// the rule that nothing follows the padding refuses these.
TEST(Base64, NothingFollowsThePadding) {
  for (const char* bad : {"Zg=A", "TW=A", "Zm9vZg=A", "AA=A"}) EXPECT_FALSE(base64_decode(bad)) << bad;
  // With the padding where it belongs, the same data is taken.
  EXPECT_EQ(base64_decode("Zg=="), "f");
  EXPECT_EQ(base64_decode("Zm9vZg=="), "foof");
  EXPECT_EQ(base64_decode("AA=="), std::string(1, '\0'));
}

}  // namespace
}  // namespace quorvane::text
