// The LSP frame decoder: the same bytes give the same messages and the same failure
// however they are split into chunks, and each message survives encode and decode.
#include "app/language/lsp_message_decoder.hpp"
#include "fuzz/fuzz_check.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  std::vector<std::string> messages;
  bool failed = false;
};

Outcome decodeInChunks(std::string_view stream, const std::vector<std::size_t>& cuts) {
  tarvik::LspMessageDecoder decoder;
  Outcome outcome;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const auto end = i < cuts.size() ? std::min(stream.size(), at + cuts[i]) : stream.size();
    try {
      for (const auto& message : decoder.decode(stream.substr(at, end - at))) {
        outcome.messages.push_back(message.json().dump());
      }
    } catch (const tarvik::LspProtocolError& error) {
      for (const auto& message : error.decodedBefore()) outcome.messages.push_back(message.json().dump());
      outcome.failed = true;
      return outcome;
    }
    at = end;
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (auto& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
  const auto stream = provider.ConsumeRemainingBytesAsString();

  const auto whole = decodeInChunks(stream, {});
  const auto split = decodeInChunks(stream, cuts);
  FUZZ_CHECK(whole.failed == split.failed);
  FUZZ_CHECK(whole.messages == split.messages);

  for (const auto& text : whole.messages) {
    tarvik::LspMessageDecoder decoder;
    const auto json = tarvik::Json::parse(text);
    const auto again = decoder.decode(tarvik::LspMessageDecoder::encode(json));
    FUZZ_CHECK(again.size() == 1 && again[0].json().dump() == text);
    FUZZ_CHECK(decoder.buffered() == 0);
  }
  return 0;
}
