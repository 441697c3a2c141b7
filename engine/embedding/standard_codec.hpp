#pragma once

#include "engine/embedding/encodable_value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::engine {

/// The standard binary message codec: a type byte, then the value in little-endian
/// order; sizes as one byte below 254, else 254 and two bytes, or 255 and four bytes;
/// numbers and number lists aligned to their width from the start of the message.
/// Decoding refuses malformed input with a FormatError (never reads past the end, never
/// allocates more than the message can hold, limits nesting).
class StandardMessageCodec {
 public:
  static std::vector<std::uint8_t> encode(const EncodableValue& value);
  /// Decodes one value that must fill the whole message.
  static EncodableValue decode(std::span<const std::uint8_t> message);
  /// Lists and maps nested deeper than this are refused.
  static constexpr int kMaxDepth = 256;
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;
  bool operator==(const MethodCall&) const = default;
};

/// A call answered with a value.
struct MethodSuccess {
  EncodableValue value;
  bool operator==(const MethodSuccess&) const = default;
};

/// A call answered with an error: a code, an optional message and optional details.
struct MethodError {
  std::string code;
  std::optional<std::string> message;
  EncodableValue details;
  bool operator==(const MethodError&) const = default;
};

using MethodEnvelope = std::variant<MethodSuccess, MethodError>;

/// Method calls (the method name, then the arguments) and reply envelopes (0 and the
/// value, or 1, the code, the message, the details and an optional stack trace) over the
/// standard message codec. An empty reply means that nobody implements the method; it is
/// not an envelope.
class StandardMethodCodec {
 public:
  static std::vector<std::uint8_t> encodeMethodCall(const MethodCall& call);
  static MethodCall decodeMethodCall(std::span<const std::uint8_t> message);
  static std::vector<std::uint8_t> encodeSuccessEnvelope(const EncodableValue& value);
  static std::vector<std::uint8_t> encodeErrorEnvelope(const std::string& code,
                                                       const std::optional<std::string>& message,
                                                       const EncodableValue& details);
  static MethodEnvelope decodeEnvelope(std::span<const std::uint8_t> envelope);
};

}  // namespace tarvik::engine
