#include "quorvane/json/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(ParseJson, NestingUpToTheLimitParsesAndDumpsBack) {
  for (const std::string& text : {arrays(max_json_depth), objects(max_json_depth),
                                  "[" + objects(max_json_depth - 1) + "]"}) {
    const Json value = parse_json(text);
    EXPECT_EQ(value.dump(), text);
    EXPECT_FALSE(parse_json_or_discarded(text).is_discarded());
  }
}

TEST(ParseJson, DeeperNestingIsAParseError) {
  for (const std::string& text :
       {arrays(max_json_depth + 1), objects(max_json_depth + 1), arrays(100'000),
        std::string(100'000, '['), "[" + objects(max_json_depth) + "]"}) {
    try {
      parse_json(text);
      ADD_FAILURE() << "parsed " << text.size() << " bytes of nesting";
    } catch (const Json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(parse_json_or_discarded(text).is_discarded());
  }
  // The message says why, for the page and the logs.
  try {
    parse_json(arrays(max_json_depth + 1));
  } catch (const Json::parse_error& e) {
    EXPECT_NE(std::string(e.what()).find("nesting deeper than 512 levels"), std::string::npos) << e.what();
  }
}

TEST(ParseJson, ATextHoldingNulIsNoJsonWhereverTheNulIs) {
  using namespace std::string_literals;
  for (const std::string& text : {"{\"a\":1}\0{\"b\":2}"s, "{\"a\":1}\0"s, "\0"s, " \0{}"s, "[1,\0 2]"s,
                                  "[\"a\0b\"]"s, "{\"a\":1} \0 trailing"s}) {
    EXPECT_THROW(parse_json(text), Json::parse_error) << text.size();
    EXPECT_TRUE(parse_json_or_discarded(text).is_discarded()) << text.size();
  }
  try {
    parse_json("{\"a\":1}\0tail"s);
    ADD_FAILURE() << "parsed";
  } catch (const Json::parse_error& e) {
    EXPECT_NE(std::string(e.what()).find("at byte 8: syntax error: the text holds U+0000 (NUL)"), std::string::npos)
        << e.what();
  }
  // Escaped, it is an ordinary character of a string.
  EXPECT_EQ(parse_json(R"(["a\u0000b"])")[0].get<std::string>(), "a\0b"s);
}

TEST(ParseJson, AnythingElseIsParsedAsJsonParseWould) {
  for (const std::string& text : {std::string(R"( {"z":1,"a":[true,null,"\u4e2d"],"m":{}} )"), std::string("2.5"),
                                  std::string("\"s\""), std::string("[]")}) {
    EXPECT_EQ(parse_json(text), Json::parse(text)) << text;
  }
  EXPECT_EQ(parse_json(R"({"z":1,"a":2})").begin().key(), "z");  // member order kept
  EXPECT_THROW(parse_json("{\"a\":"), Json::parse_error);
  EXPECT_THROW(parse_json(""), Json::parse_error);
  // A number beyond a double: Json::parse's own out_of_range, still a Json::exception.
  EXPECT_THROW(parse_json("1e400"), Json::out_of_range);
  for (const char* text : {"{\"a\":", "", "1e400", "[1] [2]", "nul"}) {
    EXPECT_TRUE(parse_json_or_discarded(text).is_discarded()) << text;
  }
}

}  // namespace
}  // namespace quorvane
