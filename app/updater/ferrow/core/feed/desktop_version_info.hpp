#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A Semantic Versioning 2.0.0 version: numbers without leading zeros, optional
/// pre-release and build-metadata identifiers.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;
  std::vector<std::string> build;

  bool operator==(const SemanticVersion&) const = default;

  /// Nothing for text that is not exactly one version (no blanks, no "v" prefix).
  static std::optional<SemanticVersion> parse(std::string_view text);
  /// "major.minor.patch", then "-" and the pre-release identifiers; never the build.
  std::string normalizedText() const;
  /// Precedence: negative, zero or positive. Build metadata takes no part.
  int compare(const SemanticVersion& other) const;
};

/// One running or required version of the application.
struct DesktopVersionInfo {
  /// As given, trimmed.
  std::optional<std::string> versionName;
  /// Numbers and pre-release of `versionName`; absent when that is absent or empty.
  std::optional<std::string> normalizedVersion;
  /// `normalizedVersion` parsed; absent with it.
  std::optional<SemanticVersion> version;
  std::optional<std::int64_t> buildNumber;

  bool operator==(const DesktopVersionInfo&) const = default;

  /// The version text trimmed and parsed (a `FormatError` "Could not parse "<text>"."
  /// when it is not a version); the build number read from the trimmed build text, else
  /// from the first build-metadata identifier.
  static DesktopVersionInfo fromParts(std::optional<std::string_view> versionName,
                                      std::optional<std::string_view> buildNumber = std::nullopt);
};

/// The updater's one version order: build numbers when both sides have one, else
/// semantic-version precedence, else equal.
int compareDesktopVersions(const DesktopVersionInfo& a, const DesktopVersionInfo& b);

/// A whole decimal integer with an optional sign, within 64 bits; nothing otherwise.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

}  // namespace tarvik
