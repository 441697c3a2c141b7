#include "platform/text/utf8.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik::platform {
namespace {

TEST(Utf8, StrictDecodingRefusesMalformedInputAtItsOffset) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> firstBad;
  };
  const Case cases[] = {
      {"plain ascii", std::nullopt},
      {"한글 text 😀", std::nullopt},
      {"ab\xC0\xAF", 2},          // overlong '/'
      {"\xED\xA0\x80", 0},        // UTF-16 surrogate
      {"x\xF4\x90\x80\x80", 1},   // above U+10FFFF
      {"\xE2\x82", 0},            // truncated at the end
      {"ok\x80", 2},              // lone continuation byte
      // ASCII is skipped a word at a time: bad bytes inside, after and between words
      {"abcdefghijklmno\x80", 15},
      {"12345678\xE2\x82", 8},
      {"1234567\xED\x9E\x9C" "abcdefgh", std::nullopt},
      {"abcdefgh12345678\xC0\xAF" "abcdefgh", 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstInvalidUtf8(c.bytes), c.firstBad) << c.bytes;
    if (c.firstBad) {
      EXPECT_THROW(decodeUtf8Strict(c.bytes), FormatError);
    } else {
      EXPECT_EQ(decodeUtf8Strict(c.bytes), c.bytes);
    }
  }
}

TEST(Utf8, TolerantDecodingReplacesEachMaximalSubpart) {
  EXPECT_EQ(decodeUtf8Tolerant("a\xE2\x82z"), "a\xEF\xBF\xBDz");           // one U+FFFD for a cut sequence
  EXPECT_EQ(decodeUtf8Tolerant("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");    // each byte of an overlong
  EXPECT_EQ(decodeUtf8Tolerant("한"), "한");
}

TEST(Utf8, Utf16OffsetsCountSurrogatePairsAsTwo) {
  const std::string text = "a😀한b";  // bytes: 1 + 4 + 3 + 1; UTF-16: 1 + 2 + 1 + 1
  EXPECT_EQ(utf16Length(text), 5u);
  EXPECT_EQ(utf16OffsetOfByte(text, 5), 3u);
  EXPECT_EQ(utf16OffsetOfByte(text, 3), 1u);  // inside the emoji: its start
  EXPECT_EQ(byteOffsetOfUtf16(text, 3), 5u);
  EXPECT_EQ(byteOffsetOfUtf16(text, 2), 1u);  // between the halves: the pair's start
  EXPECT_EQ(byteOffsetOfUtf16(text, 99), text.size());
  EXPECT_EQ(codePointLength(text), 4u);
  EXPECT_EQ(byteOffsetOfCodePoint(text, 2), 5u);
  EXPECT_EQ(fromUtf16(toUtf16(text)), text);
  EXPECT_EQ(fromUtf16(u"\xD800x"), "\xEF\xBF\xBDx");
}

// Offsets go over runs of ASCII eight bytes at a time: each offset of texts whose ASCII
// runs end at every place within a word, with two- to four-byte characters after them,
// counts as the text's UTF-16 form does.
TEST(Utf8, Utf16OffsetsAcrossAsciiRuns) {
  for (std::size_t run = 0; run <= 17; ++run) {
    for (const std::string tail : {"", "é", "한", "😀", "é한😀abcdefghij😀"}) {
      const std::string text = std::string(run, 'a') + tail + std::string(run % 9, 'z');
      std::size_t whole = 0;  // the last character boundary at or before each offset
      for (std::size_t byte = 0; byte <= text.size(); ++byte) {
        if (byte == text.size() || (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80) whole = byte;
        const auto units = toUtf16(text.substr(0, whole)).size();
        ASSERT_EQ(utf16OffsetOfByte(text, byte), units) << run << " " << tail << " @" << byte;
        ASSERT_EQ(byteOffsetOfUtf16(text, units), whole) << run << " " << tail << " @" << byte;
      }
      EXPECT_EQ(utf16Length(text), toUtf16(text).size());
    }
  }
}

}  // namespace
}  // namespace tarvik::platform
