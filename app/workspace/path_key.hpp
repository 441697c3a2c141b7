#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/base/hash.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The fixed-length name of a workspace-relative path's history folder: the SHA-256 of
/// its normalised text as 64 lower-case hexadecimal digits. Opaque: nothing turns a key
/// back into a path.
struct PathKey {
  std::string hex;
  bool operator==(const PathKey&) const = default;
};

/// What one probe found about letter case on the volume that holds a folder.
struct VolumeCaseSensitivity {
  /// Names differing only in letter case denote one file (also the fall-back).
  bool caseInsensitive = true;
  /// Measured on disk, rather than the fall-back.
  bool measured = false;
  /// Why the probe could not measure.
  std::optional<std::string> failure;

  bool operator==(const VolumeCaseSensitivity&) const = default;
  std::string toString() const;

  /// Creates and removes a probe file in `folder` (creating the folder). File-system
  /// errors give the fall-back (case-insensitive, not measured), never an error.
  static awaitable<VolumeCaseSensitivity> probe(std::filesystem::path folder);
};

/// Validates workspace-relative paths and normalises them: "/" separators, Unicode NFC,
/// and lower case when the volume folds case.
class PathKeyNormalizer {
 public:
  explicit PathKeyNormalizer(bool foldsCase) : foldsCase_(foldsCase) {}
  static PathKeyNormalizer forVolume(const VolumeCaseSensitivity& volume) {
    return PathKeyNormalizer(volume.caseInsensitive);
  }

  bool foldsCase() const { return foldsCase_; }

  /// The normalised text; throws `ArgumentError` "relativePath" (with the text as passed)
  /// for an empty, absolute or drive-letter path, an empty segment, or a "." or ".."
  /// segment. Nothing is repaired.
  std::string normalize(std::string_view relativePath) const;
  PathKey keyOf(std::string_view relativePath) const;
  /// Why `normalize` would refuse the path, or nullopt. Never throws.
  std::optional<std::string> invalidReasonOf(std::string_view relativePath) const;

  bool operator==(const PathKeyNormalizer&) const = default;
  std::string toString() const;

 private:
  bool foldsCase_;
};

/// The SHA-256 key of an already normalised text.
PathKey pathKeyOfNormalized(std::string_view normalized);

/// NFC form of UTF-8 text (unchanged when it is not valid UTF-8), lower-cased by the
/// locale-independent Unicode mapping when `lowerCase`.
std::string nfcOf(std::string_view text, bool lowerCase = false);

/// Whether a path text holds a NUL byte. No file can have such a name, and the system
/// would read the name only up to the NUL ("..\0" as ".."): such a path is refused
/// before anything else looks at it.
bool holdsNul(std::string_view path);
/// Whether some "/"- or backslash-separated segment is longer than a name may be (255 bytes).
bool hasOverlongName(std::string_view path);

/// A workspace-relative path with every backslash replaced by "/"; nothing else changes.
std::string toRelativePathKey(std::string_view path);
/// `toRelativePathKey` of `path` seen from `base`.
std::string relativePathKeyFrom(const std::filesystem::path& path, const std::filesystem::path& base);

}  // namespace tarvik

template <>
struct std::hash<tarvik::PathKey> {
  std::size_t operator()(const tarvik::PathKey& key) const { return std::hash<std::string>{}(key.hex); }
};
