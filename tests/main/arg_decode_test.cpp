/*
 * Tests two things. describe_unexpected words a JSON value of the wrong kind, and decode_args
 * walks a command's ArgSpec list in order. decode_args either yields DecodedArgs read by position
 * or the error text for the first key that fails.
 */
#include <gtest/gtest.h>

#include "quorvane/main/command_table.hpp"

namespace quorvane::main {
namespace {

TEST(DescribeUnexpected, NamesTheKindAndValueAsTheJsonReaderDoes) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1.0`"},
      {"1e2", "floating point `100.0`"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"null", "null"},
      {"[1,2]", "sequence"},
      {"{\"a\":1}", "map"},
      {"\"x\"", "string \"x\""},
      {"\"a\\\"b\\n\\\\\"", "string \"a\\\"b\\n\\\\\""},
      {"\"\\u0001\"", "string \"\\u{1}\""},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_unexpected(Json::parse(c.json)), c.expected) << c.json;
}

// This is a command named "demo" in inline mode with the given arguments and no body.
CommandSpec spec(std::vector<ArgSpec> args) {
  return {"demo", CommandMode::Inline, std::move(args), nullptr};
}

// The cases show that array, string or null args are reported as missing the first key, and keys
// are matched case-sensitively ("A" is not "a"). Null is not accepted as text. Every value in a
// TextMap must be a string, so the integer 2 fails the map as a whole.
TEST(DecodeArgs, FirstFailingKeyInTableOrderIsReported) {
  auto s = spec({{"a", ArgType::Text}, {"b", ArgType::Text}, {"m", ArgType::TextMap}});
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {"{}", "invalid args `a` for command `demo`: command demo missing required key a"},
      {"{\"b\":1}", "invalid args `a` for command `demo`: command demo missing required key a"},
      {"{\"a\":\"x\",\"b\":null,\"m\":1}",
       "invalid args `b` for command `demo`: invalid type: null, expected a string"},
      {"{\"a\":\"x\",\"b\":\"y\"}", "invalid args `m` for command `demo`: command demo missing required key m"},
      {"{\"a\":\"x\",\"b\":\"y\",\"m\":[]}",
       "invalid args `m` for command `demo`: invalid type: sequence, expected a map"},
      {"{\"a\":\"x\",\"b\":\"y\",\"m\":\"z\"}",
       "invalid args `m` for command `demo`: invalid type: string \"z\", expected a map"},
      {"{\"a\":\"x\",\"b\":\"y\",\"m\":{\"k\":\"v\",\"n\":2}}",
       "invalid args `m` for command `demo`: invalid type: integer `2`, expected a string"},
      {"[]", "invalid args `a` for command `demo`: command demo missing required key a"},
      {"\"a\"", "invalid args `a` for command `demo`: command demo missing required key a"},
      {"null", "invalid args `a` for command `demo`: command demo missing required key a"},
      {"{\"A\":\"x\"}", "invalid args `a` for command `demo`: command demo missing required key a"},
  };
  // decode_args returns a variant, and its string alternative holds the error.
  for (const auto& c : cases) {
    auto result = decode_args(s, Json::parse(c.args));
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.args;
    EXPECT_EQ(std::get<std::string>(result), c.error) << c.args;
  }
}

TEST(DecodeArgs, DecodesInOrderIgnoringExtraMembersAndKeepingMapOrder) {
  auto s = spec({{"a", ArgType::Text}, {"m", ArgType::TextMap}});
  // The unknown member "zz" is ignored and members may appear in any order. Index 0 and 1 follow
  // the spec, not the JSON order. The map keeps its source order, "z" before "a".
  auto result = decode_args(s, Json::parse(R"({"zz":5,"m":{"z":"1","a":"2"},"a":"text"})"));
  ASSERT_TRUE(std::holds_alternative<DecodedArgs>(result));
  const auto& args = std::get<DecodedArgs>(result);
  EXPECT_EQ(args.text(0), "text");
  EXPECT_EQ(args.map(1), (TextMap{{"z", "1"}, {"a", "2"}}));
}

// With no ArgSpecs, nothing is checked, so even null or an array decodes.
TEST(DecodeArgs, NoArgumentsAcceptsAnyValue) {
  auto s = spec({});
  for (const char* j : {"{}", "null", "[1]", "{\"x\":1}"})
    EXPECT_TRUE(std::holds_alternative<DecodedArgs>(decode_args(s, Json::parse(j)))) << j;
}

}  // namespace
}  // namespace quorvane::main
