#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// What the first bytes of a PNG or JPEG file say about it, read before any pixel is
/// decoded.
struct CustomerImageHeader {
  enum class Kind { png, jpeg };
  Kind kind = Kind::png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CustomerImageHeader&) const = default;
};

/// Pictures of other customers are decoded only up to this many pixels.
inline constexpr std::uint64_t kCustomerImageMaxPixels = 40'000'000;

/// The header of a PNG (its IHDR chunk) or a JPEG (its first frame header); none for any
/// other content or a header cut short.
std::optional<CustomerImageHeader> readCustomerImageHeader(std::string_view bytes);

/// Whether `bytes` may be handed to the decoder: a PNG or JPEG of at least one and at most
/// `kCustomerImageMaxPixels` pixels.
bool customerImageDecodable(std::string_view bytes);

/// Standard base64 with padding (line breaks are not accepted); none when malformed.
std::optional<std::string> decodeCustomerBase64(std::string_view text);
/// Standard base64 with padding.
std::string encodeCustomerBase64(std::string_view bytes);

}  // namespace tarvik
