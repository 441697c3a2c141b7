#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// One entry of a listed folder: its path relative to the project root ("/" separators)
/// and whether it is a folder (links, also to folders, count as files).
struct ScannedEntry {
  std::string path{};
  bool isDirectory = false;
  bool operator==(const ScannedEntry&) const = default;
  /// "dir:" or "file:" followed by the path.
  std::string toString() const { return (isDirectory ? "dir:" : "file:") + path; }
};

inline std::ostream& operator<<(std::ostream& out, const ScannedEntry& e) { return out << e.toString(); }

enum class DirectoryScanRefusal { outsideWorkspace, notFound, notPermitted, ioFailure };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::DirectoryScanRefusal> {
  static constexpr std::string_view type = "DirectoryScanRefusal";
  static constexpr std::array<std::string_view, 4> values{"outsideWorkspace", "notFound", "notPermitted",
                                                          "ioFailure"};
};

namespace tarvik {

/// The entries of a folder: folders first, each group ordered by lower-cased path.
struct DirectoryEntries {
  std::vector<ScannedEntry> entries{};
  bool operator==(const DirectoryEntries&) const = default;
};

/// The folder cannot be listed; `message` is Korean or the operating system's text.
struct DirectoryUnreadable {
  DirectoryScanRefusal refusal{};
  std::string message{};
  bool operator==(const DirectoryUnreadable&) const = default;
};

using DirectoryListing = std::variant<DirectoryEntries, DirectoryUnreadable>;

/// Lists one folder of the project at a time, confined to the project, with the
/// program's `.tarvik` folder and git's own `.git` entries hidden. Stateless; the listing itself runs off the loop.
class WorkspaceScanner {
 public:
  explicit WorkspaceScanner(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return *root_; }

  /// The entries of the folder at `relativeFolder` ("" or "." for the root). Every
  /// problem is answered with `DirectoryUnreadable`; nothing is thrown for file-system
  /// errors.
  awaitable<DirectoryListing> children(std::string relativeFolder) const;

  /// The same, on the calling thread.
  DirectoryListing childrenNow(const std::string& relativeFolder) const;

  /// True for a relative path whose first segment is exactly `.tarvik`.
  static bool hideTarvikMetadata(std::string_view relativePath);
  /// True for a relative path with a segment that is exactly `.git` (a repository's folder,
  /// or the file of a work tree or submodule): git itself never lists these.
  static bool hideGitMetadata(std::string_view relativePath);

 private:
  /// Shared: every listing runs off the loop on a copy of the scanner.
  std::shared_ptr<const std::filesystem::path> root_;
};

/// The order of listed entries: folders first, then by the lower-cased path compared in
/// UTF-16 code units.
bool scannedEntryBefore(const ScannedEntry& a, const ScannedEntry& b);

}  // namespace tarvik

template <>
struct std::hash<tarvik::ScannedEntry> {
  std::size_t operator()(const tarvik::ScannedEntry& e) const { return tarvik::platform::hashOf(e.path, e.isDirectory); }
};
