#include "engine/embedding/standard_codec.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvik::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StandardCodec, EveryValueTypeRoundTrips) {
  const std::string longText(70000, 'x');  // a four-byte size
  const EncodableValue values[] = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(std::int32_t{-7}),
      EncodableValue(std::numeric_limits<std::int32_t>::min()),
      EncodableValue(std::int64_t{1} << 40),
      EncodableValue(3.25),
      EncodableValue(-0.0),
      EncodableValue(std::numeric_limits<double>::infinity()),
      EncodableValue(""),
      EncodableValue("경로 ✓"),
      EncodableValue(std::string(300, 'a')),  // a two-byte size
      EncodableValue(longText),
      EncodableValue(std::vector<std::uint8_t>{0, 1, 255}),
      EncodableValue(std::vector<std::int32_t>{-1, 0, 1 << 30}),
      EncodableValue(std::vector<std::int64_t>{std::int64_t{-1} << 50, 9}),
      EncodableValue(std::vector<double>{0.5, -2.0}),
      EncodableValue(std::vector<double>{}),
      EncodableValue(EncodableList{}),
      EncodableValue(EncodableList{EncodableValue(1), EncodableValue("two"), EncodableValue(EncodableList{EncodableValue(3.0)})}),
      EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(200.0)},
                                  {EncodableValue(std::int32_t{7}), EncodableValue(EncodableMap{})},
                                  {EncodableValue("items"), EncodableValue(EncodableList{EncodableValue(
                                                                 EncodableMap{{EncodableValue("isDirectory"), EncodableValue(false)}})})}}),
  };
  for (const auto& v : values) {
    const Bytes bytes = StandardMessageCodec::encode(v);
    EXPECT_EQ(StandardMessageCodec::decode(bytes), v) << describe(v);
  }
  // NaN compares unequal to itself: check it apart.
  const Bytes nan = StandardMessageCodec::encode(EncodableValue(std::nan("")));
  EXPECT_TRUE(std::isnan(std::get<double>(StandardMessageCodec::decode(nan))));
}

TEST(StandardCodec, WritesTheStandardLayout) {
  // A double after a type byte at offset 0 is padded to offset 8.
  EXPECT_EQ(StandardMessageCodec::encode(EncodableValue(1.0)),
            (Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
  EXPECT_EQ(StandardMessageCodec::encode(EncodableValue(std::int32_t{258})), (Bytes{3, 2, 1, 0, 0}));
  EXPECT_EQ(StandardMessageCodec::encode(EncodableValue("hi")), (Bytes{7, 2, 'h', 'i'}));
  // Int32 list: type, size, padding to 4.
  EXPECT_EQ(StandardMessageCodec::encode(EncodableValue(std::vector<std::int32_t>{1})), (Bytes{9, 1, 0, 0, 1, 0, 0, 0}));
  const Bytes sized = StandardMessageCodec::encode(EncodableValue(std::string(254, 'a')));
  EXPECT_EQ((Bytes{sized[0], sized[1], sized[2], sized[3]}), (Bytes{7, 254, 254, 0}));
}

TEST(StandardCodec, MalformedMessagesFailCleanly) {
  Bytes deep;
  for (int i = 0; i < 10000; ++i) deep.insert(deep.end(), {12, 1});  // lists in lists
  deep.push_back(0);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"unknown type", {42}},
      {"large integer type is not supported", {5, 1, '1'}},
      {"truncated int32", {3, 1, 2}},
      {"truncated int64", {4, 1, 2, 3, 4}},
      {"truncated double", {6, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"string longer than message", {7, 5, 'a'}},
      {"two-byte size cut off", {7, 254, 1}},
      {"four-byte size cut off", {7, 255, 1, 0}},
      {"huge byte list", {8, 255, 0xff, 0xff, 0xff, 0x7f, 1}},
      {"huge int64 list", {10, 255, 0xff, 0xff, 0xff, 0x0f, 0, 0, 0, 0, 0, 0}},
      {"list with missing elements", {12, 3, 0, 0}},
      {"huge list", {12, 255, 0xff, 0xff, 0xff, 0xff}},
      {"map with a key and no value", {13, 1, 0}},
      {"invalid utf-8", {7, 2, 0xc3, 0x28}},
      {"trailing bytes", {0, 0}},
      {"nested too deeply", deep},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(StandardMessageCodec::decode(c.bytes), platform::FormatError) << c.name;
  }
}

TEST(StandardMethodCodec, CallsAndEnvelopes) {
  const MethodCall call{"onDragDropped", EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(2.0)}})};
  EXPECT_EQ(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call)), call);
  EXPECT_EQ(StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(5))),
            (MethodEnvelope{MethodSuccess{EncodableValue(5)}}));
  EXPECT_EQ(StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope("denied", std::nullopt, EncodableValue(1))),
            (MethodEnvelope{MethodError{"denied", std::nullopt, EncodableValue(1)}}));
  // An error with a stack trace after the details.
  Bytes withTrace = StandardMethodCodec::encodeErrorEnvelope("e", "m", {});
  withTrace.insert(withTrace.end(), {7, 1, 's'});
  EXPECT_EQ(StandardMethodCodec::decodeEnvelope(withTrace), (MethodEnvelope{MethodError{"e", "m", {}}}));

  const struct {
    const char* name;
    Bytes bytes;
  } calls[] = {
      {"method name not a string", {3, 1, 0, 0, 0, 0}},
      {"no arguments", {7, 1, 'm'}},
      {"bytes after arguments", {7, 1, 'm', 0, 0}},
  };
  for (const auto& c : calls) EXPECT_THROW(StandardMethodCodec::decodeMethodCall(c.bytes), platform::FormatError) << c.name;
  const struct {
    const char* name;
    Bytes bytes;
  } envelopes[] = {
      {"unknown flag", {2, 0}},
      {"error code not a string", {1, 0, 0, 0}},
      {"error message a number", {1, 7, 1, 'e', 3, 1, 0, 0, 0, 0}},
      {"error without details", {1, 7, 1, 'e', 0}},
      {"bytes after success", {0, 0, 0}},
  };
  for (const auto& c : envelopes) EXPECT_THROW(StandardMethodCodec::decodeEnvelope(c.bytes), platform::FormatError) << c.name;
}

}  // namespace
}  // namespace tarvik::engine
