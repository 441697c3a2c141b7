#include "platform/canonical_json/canonical_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tarvik::platform::canonical {
namespace canonical_json_test {

std::string errorOf(std::string_view text) {
  try {
    parseJson(text);
  } catch (const JsonError& error) {
    return error.what();
  }
  return "";
}

std::string canonical(std::string_view text) { return serializeCanonicalJson(parseJson(text)); }

// By UTF-16 code units: the byte order of UTF-8, except that a character beyond the Basic
// Multilingual Plane comes before one from U+E000 to U+FFFF, as its surrogates do.
TEST(CanonicalJson, NamesAreOrderedByTheirUtf16CodeUnits) {
  const CanonicalNameLess less;
  const std::pair<std::string, std::string> ordered[] = {
      {"A", "a"},
      {"a", "aa"},
      {"z", "\xC3\xA9"},                          // U+00E9
      {"\xED\x9F\xBF", "\xF0\x9F\x98\x80"},        // U+D7FF before U+1F600 (D83D DE00)
      {"\xF0\x9F\x98\x80", "\xEE\x80\x80"},        // U+1F600 before U+E000
      {"\xF0\x9F\x98\x80", "\xEF\xBD\xA1"},        // U+1F600 before U+FF61
      {"\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"},    // U+10000 before U+10FFFF
      {"x\xF0\x9F\x98\x80", "x\xEF\xBF\xBF"},      // the same after a common prefix
      {"\xEF\xBF\xBF", "\xFF"},                     // bytes that start no character come last
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(less(first, second)) << first << " < " << second;
    EXPECT_FALSE(less(second, first)) << second << " < " << first;
  }
  EXPECT_FALSE(less("same", "same"));
}

TEST(CanonicalJson, MembersAreWrittenInNameOrderWhateverTheyWereAddedIn) {
  JsonObject members;
  members.emplace("b", JsonValue::fromInteger(1));
  members.emplace("a", JsonValue::fromInteger(2));
  members.emplace("aa", JsonValue());
  members.emplace("A", JsonValue::fromBool(true));
  members.emplace("z", JsonValue::fromBool(false));
  members.emplace("\xC3\xA9", JsonValue::fromString("x"));
  members.emplace("1", JsonValue::fromArray({}));
  EXPECT_EQ(serializeCanonicalJson(JsonValue::fromObject(std::move(members))),
            "{\"1\":[],\"A\":true,\"a\":2,\"aa\":null,\"b\":1,\"z\":false,\"\xC3\xA9\":\"x\"}");
}

TEST(CanonicalJson, CanonicalTestAcceptsOnlyTheWritersOwnText) {
  struct Case {
    std::string text;
    bool canonical;
  };
  const Case cases[] = {
      {"{\"a\":1,\"b\":[true,false,null]}", true},
      {"{\"a\": 1}", false},
      {"{\"a\":1}\n", false},
      {"{\"b\":1,\"a\":2}", false},
      {"\"\\u00e9\"", false},
      {"\"\xC3\xA9\"", true},
      {"\"\\/\"", false},
      {"\"/\"", true},
      {"-0", false},
      {"0", true},
      {"\"\\u0000\\u001f\\b\\t\\n\\f\\r\\\"\\\\\"", true},
      {"\"\\u001F\"", false},
      {"\"\\u0041\"", false},
      {"{\"a\":1,}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCanonicalJson(c.text), c.canonical) << c.text;
}

TEST(CanonicalJson, EscapesReadAndWriteAsBytes) {
  EXPECT_EQ(parseJson("\"\\u00e9\"").asString(), "\xC3\xA9");
  EXPECT_EQ(canonical("\"\\u00e9\""), "\"\xC3\xA9\"");
  EXPECT_EQ(canonical("\"\\/\""), "\"/\"");
  EXPECT_EQ(parseJson("\"\\u0000\"").asString(), std::string(1, '\0'));
  EXPECT_EQ(canonical("\"\\u0000\""), "\"\\u0000\"");
  EXPECT_EQ(canonical("\"\\u001F\""), "\"\\u001f\"");
  EXPECT_EQ(parseJson("\"\\ud83d\\ude00\"").asString(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(parseJson("\"\\u07ff\\u0800\"").asString(), "\xDF\xBF\xE0\xA0\x80");
  // DEL passes unchanged; bytes that are not UTF-8 are refused, in names as in values.
  EXPECT_EQ(canonical("\"\x7F\""), "\"\x7F\"");
  for (const std::string raw : {"{\"\xFF\xC3\":1}", "\"\x80\"", "\"\xC3(\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\""}) {
    EXPECT_EQ(errorOf(raw), "Invalid UTF-8 in JSON string.") << raw;
    EXPECT_FALSE(isCanonicalJson(raw)) << raw;
  }
}

TEST(CanonicalJson, IntegersCoverTheSigned64BitRange) {
  EXPECT_EQ(parseJson("-9223372036854775808").asInteger(), INT64_MIN);
  EXPECT_EQ(parseJson("9223372036854775807").asInteger(), INT64_MAX);
  EXPECT_EQ(canonical("-9223372036854775808"), "-9223372036854775808");
  EXPECT_EQ(serializeCanonicalJson(JsonValue::fromInteger(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(parseJson("-0").asInteger(), 0);
  EXPECT_EQ(canonical("[-0,0,7,-12]"), "[0,0,7,-12]");
}

TEST(CanonicalJson, ReaderReportsTheFirstFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "Unexpected end of JSON input."},
      {"  ", "Unexpected end of JSON input."},
      {"[", "Unexpected end of JSON input."},
      {"tru", "Invalid JSON literal."},
      {"nul", "Invalid JSON literal."},
      {"fals e", "Invalid JSON literal."},
      {"truex", "Unexpected trailing JSON data."},
      {"1 2", "Unexpected trailing JSON data."},
      {"01", "Unexpected trailing JSON data."},
      {"[01]", "Expected JSON token ,."},
      {"[1 2]", "Expected JSON token ,."},
      {"[1", "Expected JSON token ,."},
      {"{\"a\":1", "Expected JSON token ,."},
      {"{\"a\" 1}", "Expected JSON token :."},
      {"{\"a\"", "Expected JSON token :."},
      {"[1,]", "Invalid JSON value."},
      {"{\"a\":1,}", "JSON object keys must be strings."},
      {"{1:1}", "JSON object keys must be strings."},
      {"{", "JSON object keys must be strings."},
      {"{\"a\":1,\"a\":2}", "Duplicate JSON object key: a"},
      {"{\"a\":1,\"a\":[1,]}", "Invalid JSON value."},
      {"\"abc", "Unterminated JSON string."},
      {"\"a\x01\"", "Unescaped control byte in JSON string."},
      {"\"a\n\"", "Unescaped control byte in JSON string."},
      {"\"\\", "Incomplete JSON escape."},
      {"\"\\x\"", "Unsupported JSON escape."},
      {"\"\\u12\"x", "Invalid JSON Unicode escape."},
      {"\"\\u12", "Incomplete JSON Unicode escape."},
      {"\"\\u12g4\"", "Invalid JSON Unicode escape."},
      {"\"\\ud800x\"", "Invalid JSON Unicode surrogate pair."},
      {"\"\\ud800\"", "Invalid JSON Unicode surrogate pair."},
      {"\"\\ud800\\u0041\"", "Invalid JSON Unicode surrogate pair."},
      {"\"\\udc00\"", "Invalid JSON Unicode surrogate pair."},
      {"\"\\ud800\\udc0", "Incomplete JSON Unicode escape."},
      {"-", "Invalid JSON number."},
      {"-a", "Invalid JSON value."},
      {"[-]", "Invalid JSON value."},
      {"+1", "Invalid JSON value."},
      {".5", "Invalid JSON value."},
      {"1.0", "Runtime contract JSON requires integer numbers."},
      {"1e3", "Runtime contract JSON requires integer numbers."},
      {"0.5", "Runtime contract JSON requires integer numbers."},
      {"9223372036854775808", "JSON integer is out of range."},
      {"-9223372036854775809", "JSON integer is out of range."},
      {"123456789012345678901234567890", "JSON integer is out of range."},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.text), c.error) << c.text;
}

TEST(CanonicalJson, VerticalTabAndFormFeedAreWhiteSpace) {
  EXPECT_EQ(canonical("\v{\f\"a\"\v:\r[\t1 ,\n2]}\f"), "{\"a\":[1,2]}");
  EXPECT_EQ(errorOf("\xC2\xA0"
                    "1"),
            "Invalid JSON value.");
}

TEST(CanonicalJson, NestingIsBounded) {
  std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_EQ(canonical(deepest), deepest);
  EXPECT_EQ(errorOf("[" + deepest + "]"), "JSON nesting is too deep.");
  EXPECT_EQ(errorOf(std::string(1'000'000, '[')), "JSON nesting is too deep.");
  std::string objects;
  for (int i = 0; i <= kMaxJsonDepth; ++i) objects += "{\"a\":";
  EXPECT_EQ(errorOf(objects), "JSON nesting is too deep.");
}

TEST(CanonicalJson, AccessorsCheckTheKindFirst) {
  const JsonValue array = parseJson("[1]");
  const JsonValue object = parseJson("{\"a\":1,\"s\":\"x\",\"t\":true}");
  EXPECT_EQ(object.find("b"), nullptr);
  EXPECT_EQ(object.at("a").asInteger(), 1);
  struct Case {
    std::function<void()> call;
    std::string error;
  };
  const Case cases[] = {
      {[&] { object.at("b"); }, "Missing JSON key: b"},
      {[&] { object.at("a").asString(); }, "Expected JSON string."},
      {[&] { object.at("s").asInteger(); }, "Expected JSON integer."},
      {[&] { object.at("s").asBool(); }, "Expected JSON boolean."},
      {[&] { object.at("t").asArray(); }, "Expected JSON array."},
      {[&] { array.at("a"); }, "Expected JSON object."},
      {[&] { array.find("a"); }, "Expected JSON object."},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.error;
    } catch (const JsonError& error) {
      EXPECT_EQ(error.what(), c.error);
    }
  }
}

}  // namespace canonical_json_test
}  // namespace tarvik::platform::canonical
