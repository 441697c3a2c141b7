// The standard message codec: a message either decodes or is refused with FormatError;
// what decodes encodes to bytes that decode to the same value.
#include "engine/embedding/standard_codec.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"

#include <span>

using tarvik::engine::StandardMessageCodec;
using tarvik::engine::StandardMethodCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> message(data, size);
  try {
    const auto value = StandardMessageCodec::decode(message);
    const auto encoded = StandardMessageCodec::encode(value);
    FUZZ_CHECK(StandardMessageCodec::encode(StandardMessageCodec::decode(encoded)) == encoded);
  } catch (const tarvik::platform::FormatError&) {
  }
  try {
    const auto call = StandardMethodCodec::decodeMethodCall(message);
    const auto encoded = StandardMethodCodec::encodeMethodCall(call);
    FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(StandardMethodCodec::decodeMethodCall(encoded)) == encoded);
  } catch (const tarvik::platform::FormatError&) {
  }
  try {
    (void)StandardMethodCodec::decodeEnvelope(message);
  } catch (const tarvik::platform::FormatError&) {
  }
  return 0;
}
