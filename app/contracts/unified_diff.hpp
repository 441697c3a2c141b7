#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The difference between the old and the new content of one file as unified-diff text:
/// optional rename lines, "--- a/…" and "+++ b/…" headers ("/dev/null" for a missing side),
/// hunks with three lines of context and "\ No newline at end of file" markers. A rename,
/// and an empty file created or deleted (which has no hunk to say so), start with git's
/// "diff --git" line (and its "new file mode" or "deleted file mode" line), without which
/// `git apply` finds no patch in the text. Lines end at LF only; a CR is part of its line. Lines are
/// compared with Myers' shortest edit script, bounded at 2048 steps; past the bound the
/// changed region is shown as all deletions followed by all insertions. Absent content (no
/// such file) differs from empty content.
///
/// A path holding a control character (a line feed could otherwise forge diff lines) is
/// written in double quotes with C-style escapes, as git writes it.
class UnifiedDiff {
 public:
  static constexpr int kContextLines = 3;
  static constexpr int kMaxEditSteps = 2048;

  /// The diff of `oldText` (absent: the file is created) against `newText` (absent: the
  /// file is deleted). `renameFrom` is the old path of a rename. Equal contents give the
  /// header alone.
  static std::string compute(std::optional<std::string_view> oldText, std::string_view path,
                             std::optional<std::string_view> renameFrom, std::optional<std::string_view> newText);

  /// The header and a "Binary files … differ" line, for contents that hold a zero byte or
  /// are not UTF-8.
  static std::string binary(bool created, std::string_view path, std::optional<std::string_view> renameFrom,
                            bool deleted);
};

}  // namespace tarvik
