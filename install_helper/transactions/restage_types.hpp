#pragma once

#include "platform/crypto/sha256.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::transactions {

/// The failure of the archive restage, its ZIP rules and extraction and the payload seal.
class WindowsArchiveRestageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throwWindowsArchiveRestageError(const std::string& message);

/// Whose objects the restage creates: root's, readable by everyone, for a protected
/// install; the calling user's alone for a portable one.
enum class RestageAuthority { installerProtected = 0, portableExactCaller = 1 };

std::string_view restageAuthorityText(RestageAuthority authority);
std::optional<RestageAuthority> parseRestageAuthority(std::string_view text);

struct ArchiveRestageLimits {
  std::uint64_t maxEntries = 100'000;
  std::uint64_t maxTotalExpansion = 8'589'934'592ULL;
  std::uint64_t maxEntryExpansion = 4'294'967'296ULL;
  std::uint64_t maxPathStorage = 67'108'864;
  std::uint64_t maxSealBytes = 67'108'864;
  std::uint64_t maxDepth = 256;
  std::uint64_t maxRecoveryWork = 1'000'000;

  /// Every field must lie between 1 and its hard bound (the defaults above).
  void validate() const;
  bool operator==(const ArchiveRestageLimits&) const = default;
};

/// SHA-256 that can be finished once; a second finish throws.
class RestageSha256 {
 public:
  void add(std::string_view bytes);
  std::string finish();

 private:
  tarvik::platform::Sha256 hash_;
  bool finished_ = false;
};

std::string restageSha256Hex(std::string_view bytes);

/// The text after the last separator ("/" or "\"), or all of it.
std::string_view leafNameOf(std::string_view path);
/// The text before the last separator, or empty.
std::string_view parentOfRelativePath(std::string_view path);

}  // namespace ferrow::transactions
