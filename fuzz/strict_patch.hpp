#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

/// A single-file unified diff as a strict reader takes it apart.
struct StrictPatch {
  std::optional<std::string> renameFrom;
  std::optional<std::string> renameTo;
  /// The names of the "---" and "+++" lines, unquoted; nothing for "/dev/null".
  std::optional<std::string> oldName;
  std::optional<std::string> newName;
  /// The new content; nothing when the patch deletes the file.
  std::optional<std::string> newText;
};

/// Reads `patch` and applies it to `oldText` (nothing: the file does not exist yet).
/// Every context and removed line must match the old text at the place its hunk header
/// names, hunks must come in order without overlapping, and the line counts of each
/// header must be exact. Returns nothing and sets `error` otherwise.
std::optional<StrictPatch> applyStrictPatch(std::string_view patch, std::optional<std::string_view> oldText,
                                            std::string& error);

/// A file name of a diff header as git reads it: C-quoted when it starts with '"'.
std::optional<std::string> unquoteDiffName(std::string_view name);

}  // namespace fuzz
