#include "app/updater/ferrow/core/feed/canonical_json.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using nlohmann::ordered_json;

TEST(CanonicalJson, EscapesOnlyWhatJsonRequires) {
  const std::pair<std::string, std::string> cases[] = {
      {"tab\tand \"quote\"", R"("tab\tand \"quote\"")"},
      {"back\\slash / slash", R"("back\\slash / slash")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"é 한글 😀", "\"é 한글 😀\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(writeCanonicalJson(ordered_json(text)), want) << want;
  // An encoded surrogate or a stray byte is no UTF-8, and no fraction has a canonical form.
  for (const ordered_json& bad : {ordered_json("\xED\xA0\x80"), ordered_json::object({{"\xFF", 1}}), ordered_json(0.5)}) {
    EXPECT_THROW(writeCanonicalJson(bad), platform::FormatError);
  }
}

TEST(CanonicalJson, SortsMembersByUtf16CodeUnitsAtEveryDepth) {
  // U+1F600 is a surrogate pair (D83D DE00) and sorts before U+FF61, unlike in UTF-8 byte order.
  const auto value = ordered_json::parse(R"({
    "｡": 1, "😀": 2, "minimumUpdaterVersion": "", "minimumOS": {"b": [ {"z": 1, "Z": 2} ], "a": true},
    "a": -12, "Z": false, "list": [3, 2, 1]
  })");
  EXPECT_EQ(canonicalJsonBytes(value),
            R"({"Z":false,"a":-12,"list":[3,2,1],"minimumOS":{"a":true,"b":[{"Z":2,"z":1}]},)"
            R"("minimumUpdaterVersion":"","😀":2,"｡":1})");
  EXPECT_EQ(canonicalJsonBytes(ordered_json::parse(R"({"n": 9007199254740993, "m": -9223372036854775808})")),
            R"({"m":-9223372036854775808,"n":9007199254740993})");
  EXPECT_EQ(canonicalJsonBytes(ordered_json::parse("[]")), "[]");
  EXPECT_EQ(canonicalJsonBytes(ordered_json::parse("{}")), "{}");
}

}  // namespace
}  // namespace tarvik
