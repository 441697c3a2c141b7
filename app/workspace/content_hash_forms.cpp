#include "app/workspace/content_hash_forms.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

std::optional<std::string> lowerHex64(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  std::string out(hex);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

platform::ContentHash contentHashFromHex(std::string_view hex) {
  auto lower = lowerHex64(hex);
  if (!lower) throw platform::ArgumentError("hex", "SHA-256 16진 64자여야 한다", std::string(hex));
  return platform::ContentHash::fromHex(*lower);
}

std::optional<platform::ContentHash> tryParseContentHash(std::string_view text) {
  constexpr std::string_view kPrefix = "sha256:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  auto lower = lowerHex64(text.substr(kPrefix.size()));
  if (!lower) return std::nullopt;
  return platform::ContentHash::fromHex(*lower);
}

}  // namespace tarvik
