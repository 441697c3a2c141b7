#include "platform/net/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::platform {
namespace {

using Json = nlohmann::ordered_json;

/// A long string literal's text (long enough to be read ahead of nlohmann's reader) with
/// `middle` in it, away from either end and across an eight-byte boundary.
std::string around(const std::string& middle) { return std::string(301, 'a') + middle + std::string(300, 'b'); }

TEST(DevCloudJsonText, ReadsEveryTextAsNlohmannsReaderDoes) {
  std::vector<std::string> texts{
      // Sound: plain, UTF-8 of every length, every escape, keys and values, beside short
      // literals, numbers and literals.
      "\"" + around("") + "\"",
      "{\"k\":\"" + around("안녕 é € 😀 \x7f") + "\",\"n\":[1,-2.5,true,null,\"short\"]}",
      "[\"" + around(R"(\" \\ \/ \b \f \n \r \t \u0000 \u001b \u00e9 \u00C9 \u20ac \uffff)") + "\"]",
      "[\"" + around(R"(\ud83d\ude00 and \uD83D\uDE00)") + "\"]",
      "{\"" + around("") + "\":1,\"b\":\"" + around("x") + "\",\"" + around("") + "\":2}",
      "[1,\"" + around("") + "\",2.0e3,\"" + around("\\\\") + "\"]  \n",
      "[\"" + std::string(255, 'a') + "\",\"" + std::string(256, 'a') + "\",\"" + std::string(257, 'a') + "\"]",
      "{\"a\":{\"b\":[[\"" + around("") + "\"],{}]},\"c\":\"\"}",
      // Literals longer than a scan window, one after another, escapes across a window's end.
      "[\"" + std::string(20000, 'a') + "\",\"" + std::string(16383, 'b') + "\\n" + std::string(40000, 'c') + "\"]",
      // Not JSON: in long literals, then around them.
      "[\"" + around("\x01") + "\"]",
      "[\"" + around("\n") + "\"]",
      "[\"" + around("\xc0\x80") + "\"]",
      "[\"" + around("\xed\xa0\x80") + "\"]",
      "[\"" + around("\xf4\x90\x80\x80") + "\"]",
      "[\"" + around("\xf5") + "\"]",
      "[\"" + around("\xe3\x81") + "\"]",
      "[\"" + around("\x80") + "\"]",
      "[\"" + around("\\x") + "\"]",
      "[\"" + around("\\u12g4") + "\"]",
      "[\"" + around("\\udc00") + "\"]",
      "[\"" + around("\\ud800x") + "\"]",
      "[\"" + std::string(300, 'a') + "\\u12\"]",
      "[\"" + around("") + "\\\"]",
      "[\"" + around(""),
      "[\"" + around("") + "\"",
      "[\"" + around("") + "\"] x",
      "[\"" + around("") + "\" \"" + around("") + "\"]",
      "{\"" + around("") + "\"}",
      "[tru\"" + around("") + "\"e]",
      "",
  };
  // A byte to stop at, at each place of a sixteen-byte block and of a run of four.
  for (std::size_t at = 256; at < 336; ++at) {
    for (const std::string piece : {"\\\"", "\\n", "é", "\x01", "\xc0"}) {
      texts.push_back("[\"" + std::string(at, 'a') + piece + std::string(80, 'b') + "\"]");
    }
    texts.push_back("[\"" + std::string(at, 'a') + "\",\"" + std::string(at, 'b') + "\"]");
  }
  // Runs of backslashes before a quote: an odd run escapes it, an even one ends the literal.
  for (std::size_t run = 1; run <= 4; ++run) {
    texts.push_back("[\"" + around(std::string(run, '\\') + "\"") + "\"]");
    texts.push_back("[\"" + around(std::string(run, '\\')) + "\",\"" + around("") + "\"]");
  }
  for (const auto& text : texts) {
    const auto expected = Json::parse(text, nullptr, false);
    const auto read = parseJsonText(text);
    ASSERT_EQ(read.is_discarded(), expected.is_discarded())
        << text.substr(0, 40) << " ... " << text.substr(text.size() > 40 ? text.size() - 40 : 0);
    if (!expected.is_discarded()) {
      EXPECT_EQ(read, expected) << text.substr(0, 40);
    }
  }
}

TEST(DevCloudJsonText, WritesWhatDumpWrites) {
  std::vector<Json> values{
      nullptr, true, 0, -17, 18446744073709551615ull, 2.5, -1e300, "", Json::array(), Json::object(),
      Json{{"z", 1}, {"a", {{"nested", Json::array({1, "x", nullptr})}}}, {"안", "녕"}},
  };
  // Each character that needs an escape, and some that do not, at every place of a run
  // of sixty-four bytes and next to its ends.
  std::vector<std::string> pieces{"\"", "\\", "/", "\x7f", "é", "😀"};
  for (int c = 0; c < 0x20; ++c) pieces.emplace_back(1, static_cast<char>(c));
  std::string all;
  for (const auto& piece : pieces) {
    all += piece;
    for (std::size_t at = 0; at < 82; ++at) {
      std::string text(84, 'a');
      text.insert(at, piece);
      values.emplace_back(text);
      values.emplace_back(Json{{text, text}});
    }
  }
  // The same past the first few hundred bytes, where the scan takes whole blocks at once.
  for (const std::string piece : {"\"", "\\", "\x01", "\x1f", "é"}) {
    for (std::size_t at = 256; at < 336; ++at) {
      std::string text(400, 'a');
      text.insert(at, piece);
      values.emplace_back(text);
    }
  }
  values.emplace_back(std::string(1'000'000, 'a') + all);
  for (const auto& value : values) {
    const auto text = compactJsonText(value);
    EXPECT_EQ(std::string_view(text.data(), text.size()), value.dump());
  }
}

}  // namespace
}  // namespace tarvik::platform
