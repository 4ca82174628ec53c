/*
 * Checks parse_json, parse_json_or_discarded and dump_json against nlohmann's own Json::parse and
 * dump: the same values and errors, nesting refused past max_json_depth, and any text with a raw
 * NUL refused. Parsed answers are compared through typed(), which writes out each value's kind so
 * that signed, unsigned and floating numbers differ. Errors are compared by their dynamic type and
 * message. arrays() and objects() build texts of a chosen nesting depth for the bound tests.
 */
#include "quorvane/json/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace quorvane {
namespace {

// A value with the type of every part spelled out, so that 1 and 1u differ.
std::string typed(const Json& value) {
  std::string out = value.type_name();
  // type_name() answers "number" for all three kinds of number, so the suffix tells them apart: 1
  // gives "number 1", 1u gives "numberu 1", 1.0 gives "numberf 1.0".
  if (value.is_number_unsigned()) out += "u";
  if (value.is_number_float()) out += "f";
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) out += "(" + key + ":" + typed(member) + ")";
  } else if (value.is_array()) {
    for (const Json& item : value) out += "(" + typed(item) + ")";
  } else {
    out += " " + value.dump(-1, ' ', true, Json::error_handler_t::replace);
  }
  return out;
}

// The depth counts the outermost level: arrays(2) is "[[]]".
std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string objects(int depth) {
  std::string text;
  // objects(2) is {"a":{"a":1}}, with depth objects around the 1.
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
    // 512 is written out here; it is the value of max_json_depth.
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
    // {"a":1} is seven bytes, so the NUL sits at index 7 and is reported one-based as byte 8.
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
    // For these texts the fast reader answers, and its value must equal the library's.
    EXPECT_EQ(parse_json(text), Json::parse(text)) << text;
  }
  EXPECT_EQ(parse_json(R"({"z":1,"a":2})").begin().key(), "z");  // member order kept
  EXPECT_THROW(parse_json("{\"a\":"), Json::parse_error);
  EXPECT_THROW(parse_json(""), Json::parse_error);
  // A number beyond a double: Json::parse's own out_of_range, still a Json::exception.
  EXPECT_THROW(parse_json("1e400"), Json::out_of_range);
  // "[1] [2]" holds two values and "nul" stops mid-word; each must come back discarded, not
  // thrown.
  for (const char* text : {"{\"a\":", "", "1e400", "[1] [2]", "nul"}) {
    EXPECT_TRUE(parse_json_or_discarded(text).is_discarded()) << text;
  }
}

// Json::parse with the same bounds: what parse_json must answer for every text.
std::string library_answer(const std::string& text) {
  // This is the same bound parse_bounded applies, so over-deep cases agree even on the message
  // text.
  const Json::parser_callback_t bound = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_json_depth) {
      throw Json::parse_error::create(101, 0, "nesting deeper than 512 levels", nullptr);
    }
    return true;
  };
  try {
    return typed(Json::parse(text, bound));
  } catch (const Json::exception& e) {
    // The type's name enters the answer, so parse_error and out_of_range with the same text still
    // differ.
    return std::string("error ") + typeid(e).name() + " " + e.what();
  }
}

std::string answer(const std::string& text) {
  try {
    return typed(parse_json(text));
  } catch (const Json::exception& e) {
    return std::string("error ") + typeid(e).name() + " " + e.what();
  }
}

TEST(ParseJson, TheFastReaderAnswersAsTheLibraryDoes) {
  // 64 and 65 levels straddle the fast reader's depth of 64, and objects(70) goes past it too, so
  // texts on both sides of the hand-over are compared.
  const std::string cases[] = {
      R"({"z":1,"a":[true,false,null],"m":{},"l":[]})",
      R"({"a":1,"b":2,"a":3})",  // a repeated key: first place, last value
      // A bare -0, a signed 0 to the library and an unsigned one to the fast reader, sends its
      // whole text to the library: the numbers without one are the fast reader's, and each
      // double among them needs all of a double's bits.
      R"([0,1,-1,1.5,-2.25,1e2,1E+2,1e-2,0.1,3.7,-3.7e-5,123456789.123,5e-324,2.2250738585072014e-308,)"
      R"(1.7976931348623157e308,-0.0,0.0,4503599627370497.5])",
      R"({"height":175.5,"weight":62.3,"score":-0.3})",
      "3.7", "-0", "[-0]", R"({"a":-0})", R"([1,-0,2.5])",
      R"([9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808])",
      R"([18446744073709551616])", R"([-9223372036854775809])", "1e400", "-1e400", "[1e-400]",
      R"(["\u00e9","\ud83d\ude00","\u0000","\"\\\/\b\f\n\r\t","中文","😀"])",
      R"(["\ud800"])", R"(["\udc00"])", R"(["\ud800\u0041"])", R"(["\x"])", R"(["\u12"])",
      "[\"\x01\"]", "[\"\x7f\"]", "[\"a\tb\"]", "[\"\xff\"]", "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]",
      "[\"\xf4\x90\x80\x80\"]", "[\"\xe4\xb8\"]", "[\"\xe4\xb8\xad\"]",
      "\xef\xbb\xbf{}", " \t\r\n[ 1 , 2 ] \n", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{1:2}",
      "01", "1.", "-", "+1", ".5", "1e", "--1", "tru", "nul", "true", "null", "\"s\"", "5", "[]", "{}",
      "[1] x", "", " ", "[", "]", "{\"a\":[{\"b\":[]}]}", "\"unterminated",
      std::string(64, '[') + std::string(64, ']'), std::string(65, '[') + std::string(65, ']'),
      objects(70), arrays(max_json_depth), arrays(max_json_depth + 1),
  };
  // Each case must give the same typed value, or the same error type and message, from both
  // readers.
  for (const std::string& text : cases) EXPECT_EQ(answer(text), library_answer(text)) << text;
}

TEST(DumpJson, WritesWhatTheLibraryWrites) {
  const std::vector<Json> values = {
      Json::parse(R"({"z":1,"a":[true,false,null,-1,0,18446744073709551615,1.5,1e300,-0.0,0.1],"m":{},"l":[],)"
                  R"("n":{"x":[[],{}],"y":{"k":"v"}},"s":"中文😀\\\"/\b\f\n\r\t"})"),
      Json(std::string("\x00\x01\x1f\x20\x7f end", 10)),
      Json("ill-formed \xff, \xc0\xaf, \xed\xa0\x80, cut \xe4\xb8"),
      Json("a long plain run of text without anything to escape at all, and then one \" near the end"),
      Json(std::string(1000, 'x') + "\n" + std::string(7, 'y')),
      Json::array({Json::object(), Json::array(), Json(""), Json(nullptr)}),
      Json::object({{"\n key \xff", "value"}}),
  };
  for (const Json& value : values) {
    // -1 writes compactly, 0 breaks lines without indenting, and 2 indents by two spaces per
    // level.
    for (int indent : {-1, 0, 2}) {
      EXPECT_EQ(dump_json(value, indent), value.dump(indent, ' ', false, Json::error_handler_t::replace))
          << value.dump(-1, ' ', true, Json::error_handler_t::replace) << " indent " << indent;
    }
  }
  // Every byte value at every place of a word, for the scan that takes eight at a time.
  for (int c = 0; c < 256; ++c) {
    // In a 17-byte string, places 0 to 7 put the byte in each lane of the first eight-byte word
    // and place 8 at the start of the second. The last byte is left as a one-byte tail that is
    // read singly.
    for (std::size_t at = 0; at < 9; ++at) {
      std::string text(17, 'a');
      text[at] = static_cast<char>(c);
      const Json value(text);
      EXPECT_EQ(dump_json(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << c << " at " << at;
    }
  }
}

}  // namespace
}  // namespace quorvane
