#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Cleans what a picked screen element carries before it reaches the AI service: control
/// and invisible characters go, white space folds, and local paths, loopback and file
/// URLs, credentials, secret assignments and (optionally) long opaque tokens become
/// "[제외됨]". Stateless; the patterns are compiled once per process.
class ScreenFeedbackRedactor {
 public:
  static constexpr std::string_view kMarker = "[제외됨]";

  /// One line: cleaned, scrubbed, trimmed and clipped to `max` code points ("…" ends a
  /// clipped line).
  static std::string line(std::string_view text, bool opaque, std::size_t max = 80);
  /// Several lines: line breaks kept, at most one empty line in a row, trimmed.
  static std::string block(std::string_view text);
  static std::string scrub(std::string_view text, bool opaque = true);
  /// A safe relative source path, or none for anything absolute, escaping or suspicious.
  static std::optional<std::string> relativePath(const std::optional<std::string>& path);
};

}  // namespace tarvik
