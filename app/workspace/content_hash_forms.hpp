#pragma once

#include "platform/crypto/content_hash.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The history's forms of a content hash: records write "sha256:" and 64 lower-case
/// hexadecimal digits; input digits may be of either case and are kept lower-cased.

/// Accepts 64 hexadecimal digits of either case; throws `ArgumentError` "hex" otherwise.
platform::ContentHash contentHashFromHex(std::string_view hex);

/// The hash of "sha256:" (lower case) followed by 64 digits of either case; nullopt for
/// anything else. Never throws.
std::optional<platform::ContentHash> tryParseContentHash(std::string_view text);

/// The object store's sub-folder of a hash: its first two digits.
inline std::string fanoutOf(const platform::ContentHash& hash) { return hash.hex().substr(0, 2); }

/// "sha256:" and the digits, or nullopt.
inline std::optional<std::string> encodedOrNone(const std::optional<platform::ContentHash>& hash) {
  if (!hash) return std::nullopt;
  return hash->recordForm();
}

}  // namespace tarvik
