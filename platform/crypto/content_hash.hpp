#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

class ContentHash;
ContentHash contentHashOf(std::string_view bytes);

/// The SHA-256 of file bytes as 64 lower-case hexadecimal digits. Records write it as
/// "sha256:" followed by the digits.
class ContentHash {
 public:
  /// Accepts exactly 64 lower-case hexadecimal digits; throws `ArgumentError` otherwise.
  static ContentHash fromHex(std::string_view hex);
  /// Parses the record form "sha256:<64 hex>"; nullopt when it is not one.
  static std::optional<ContentHash> parse(std::string_view recordForm);

  const std::string& hex() const { return hex_; }
  /// "sha256:" and the digits.
  std::string recordForm() const { return "sha256:" + hex_; }

  bool operator==(const ContentHash&) const = default;
  auto operator<=>(const ContentHash&) const = default;

 private:
  friend ContentHash contentHashOf(std::string_view bytes);
  explicit ContentHash(std::string hex) : hex_(std::move(hex)) {}
  std::string hex_;
};

ContentHash contentHashOf(std::string_view bytes);

/// True for exactly 64 lower-case hexadecimal digits.
bool isContentHashHex(std::string_view hex);

}  // namespace tarvik::platform

template <>
struct std::hash<tarvik::platform::ContentHash> {
  std::size_t operator()(const tarvik::platform::ContentHash& h) const { return std::hash<std::string>{}(h.hex()); }
};
