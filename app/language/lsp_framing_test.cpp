#include "app/language/lsp_message_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvik {
namespace {

std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

/// The ids of the messages, in order, or "!" for a protocol error.
std::vector<std::string> decodeChunks(const std::vector<std::string>& chunks) {
  LspMessageDecoder decoder;
  std::vector<std::string> out;
  for (const auto& chunk : chunks) {
    try {
      for (const auto& m : decoder.decode(chunk)) out.push_back(m.id() ? m.id()->dump() : "-");
    } catch (const LspProtocolError& e) {
      for (const auto& m : e.decodedBefore()) out.push_back(m.id() ? m.id()->dump() : "-");
      out.push_back("!");
    }
  }
  return out;
}

TEST(LspFraming, EncodesOneHeaderLineAndCountsUtf8Bytes) {
  const auto bytes = LspMessageDecoder::encode(Json{{"jsonrpc", "2.0"}, {"method", "x"}, {"params", {{"t", "é"}}}});
  const std::string body = R"({"jsonrpc":"2.0","method":"x","params":{"t":"é"}})";
  EXPECT_EQ(bytes, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // One two-byte character: one byte more than characters.
  EXPECT_EQ(body.size(), 50u);
  LspMessageDecoder decoder;
  const auto messages = decoder.decode(bytes);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ((*messages[0].params())["t"], "é");
}

struct FramingCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> expected;
};

TEST(LspFraming, SplitMergedAndMalformedFrames) {
  const std::string one = frame(R"({"id":1})");
  const std::string two = frame(R"({"id":2})");
  const std::string three = frame(R"({"id":3})");
  const auto headerEnd = one.find("\r\n\r\n");
  const std::vector<FramingCase> cases{
      {"whole", {one}, {"1"}},
      {"split inside the header", {one.substr(0, 5), one.substr(5)}, {"1"}},
      {"split inside the blank line", {one.substr(0, headerEnd + 2), one.substr(headerEnd + 2)}, {"1"}},
      {"split inside the body", {one.substr(0, one.size() - 2), one.substr(one.size() - 2)}, {"1"}},
      {"one byte at a time",
       [&] {
         std::vector<std::string> bytes;
         for (char c : one) bytes.emplace_back(1, c);
         return bytes;
       }(),
       {"1"}},
      {"three frames in one chunk", {one + two + three}, {"1", "2", "3"}},
      {"a frame and a half, then the rest", {one + two.substr(0, 7), two.substr(7)}, {"1", "2"}},
      {"lower-case name, spaces, other headers",
       {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n  content-length :  8 \r\nX-Other: 1\r\n\r\n{\"id\":1}"},
       {"1"}},
      {"first length header wins", {"Content-Length: 8\r\nContent-Length: 99\r\n\r\n{\"id\":1}"}, {"1"}},
      {"body is an array", {frame("[1,2]") + two}, {"2"}},
      {"body is a string", {frame("\"text\"") + two}, {"2"}},
      {"body is not JSON", {frame("{\"id\":") + two}, {"2"}},
      {"body is not UTF-8", {frame("{\"id\":\"\xff\"}") + two}, {"2"}},
      {"body with an overlong, a surrogate and a cut sequence",
       {frame("{\"id\":\"\xc0\xaf\"}") + frame("{\"id\":\"\xed\xa0\x80\"}") + frame("{\"id\":\"\xe2\x82\"}") + two},
       {"2"}},
      {"non-ASCII body", {frame(R"({"id":"ü"})")}, {"\"ü\""}},
      {"empty body", {frame("") + two}, {"2"}},
      // A header block without a usable length is dropped alone; what follows it is read
      // as the next frame, so a stray body after it reads as the next header block.
      {"no length header", {"Content-Type: x\r\n\r\n" + two}, {"2"}},
      {"no length header, then a stray body", {"Content-Type: x\r\n\r\n{\"id\":1}\r\n\r\n" + two}, {"2"}},
      {"length not a number", {"Content-Length: ten\r\n\r\n" + two}, {"2"}},
      {"negative length", {"Content-Length: -4\r\n\r\n" + two}, {"2"}},
      {"length with a sign", {"Content-Length: +8\r\n\r\n", two}, {"2"}},
      {"empty length", {one + "Content-Length:\r\n\r\n" + two}, {"1", "2"}},
      {"dropped block split across chunks", {"X-Only: 1\r", "\n\r\n" + two.substr(0, 3), two.substr(3)}, {"2"}},
      // Beyond the caps the connection ends.
      {"length beyond 64 MiB", {"Content-Length: 67108865\r\n\r\n"}, {"!"}},
      {"length beyond 64 bits", {"Content-Length: 99999999999999999999999\r\n\r\n"}, {"!"}},
      {"messages before the fault survive", {one + "Content-Length: 67108865\r\n\r\n" + two}, {"1", "!"}},
      {"refuses everything after a fault", {"Content-Length: 67108865\r\n\r\n", two}, {"!", "!"}},
      {"header that never ends", {std::string(64 * 1024 + 4, 'h')}, {"!"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeChunks(c.chunks), c.expected) << c.name;
  }
}

TEST(LspFraming, TheHeaderLimitHoldsHoweverTheBytesAreSplit) {
  const std::string body = R"({"id":1})";
  for (const std::size_t headerLength : {LspMessageDecoder::kMaxHeaderLength, LspMessageDecoder::kMaxHeaderLength + 1,
                                         std::size_t{70'000}}) {
    std::string header = "Content-Length: 8\r\nX-Pad: ";
    header += std::string(headerLength - header.size(), 'p');
    const std::string bytes = header + "\r\n\r\n" + body;
    const std::vector<std::string> expected{headerLength <= LspMessageDecoder::kMaxHeaderLength ? "1" : "!"};
    for (const std::size_t at : {bytes.size(), std::size_t{66'000}, headerLength, headerLength + 1, headerLength + 3}) {
      const auto split = std::min(at, bytes.size());
      std::vector<std::string> chunks{bytes.substr(0, split)};
      if (split < bytes.size()) chunks.push_back(bytes.substr(split));
      auto got = decodeChunks(chunks);
      // After a refusal every later chunk is refused too.
      got.erase(std::unique(got.begin(), got.end()), got.end());
      EXPECT_EQ(got, expected) << "header of " << headerLength << " split at " << split;
    }
  }
}

TEST(LspFraming, LengthAtTheCapIsAcceptedAndWaitsForItsBody) {
  LspMessageDecoder decoder;
  EXPECT_TRUE(decoder.decode("Content-Length: 67108864\r\n\r\n{}").empty());
  EXPECT_EQ(decoder.buffered(), 30u);
}

TEST(LspFraming, ConsumedFramesLeaveTheBuffer) {
  LspMessageDecoder decoder;
  const auto one = frame(R"({"id":1})");
  EXPECT_EQ(decoder.decode(one + one.substr(0, 4)).size(), 1u);
  EXPECT_EQ(decoder.buffered(), 4u);
}

}  // namespace
}  // namespace tarvik
