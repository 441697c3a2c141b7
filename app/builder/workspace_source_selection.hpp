#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A run of whole lines cut out of a larger file. Lines count from 1; `text` holds lines
/// `startLine`..`endLine`, each with its line break (the file's last line only if the
/// file has one).
struct SourceWindow {
  std::string text{};
  int startLine = 1;
  int endLine = 1;
  int totalLines = 0;

  bool operator==(const SourceWindow&) const = default;

  /// The widest window, 120 lines either side of the first picked line at most and halved
  /// down to none, that fits `budget` characters (UTF-16 units) and 24,000 bytes; later
  /// picked lines widen it only while it still fits. Picked lines outside the text are
  /// ignored; none when no picked line remains or not even the line itself fits.
  static std::optional<SourceWindow> around(std::string_view text, const std::vector<int>& lines, std::size_t budget);
  /// The byte offsets where lines start; a final line feed opens no extra line.
  static std::vector<std::size_t> lineStarts(std::string_view text);
};

/// Whether a listed project path may be sent to the AI service as an app source: a web or
/// Dart source under a "lib" or "src" folder, outside hidden, build, vendor, generated
/// and dependency folders, not generated code, and not named like a secret.
bool isWorkspaceSourceCandidate(std::string_view path);

/// The project's ".ignore" lines compiled once: a path is ignored when a line's glob
/// matches whole segments of it anywhere ("**" across folders, "*" within one, "?" one
/// character). Blank lines, comments and "!" lines have no effect.
class WorkspaceIgnoreLines {
 public:
  explicit WorkspaceIgnoreLines(std::string_view fileText);
  ~WorkspaceIgnoreLines();
  WorkspaceIgnoreLines(WorkspaceIgnoreLines&&) noexcept;
  WorkspaceIgnoreLines& operator=(WorkspaceIgnoreLines&&) noexcept;

  bool ignores(std::string_view path) const;

 private:
  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
};

}  // namespace tarvik
