#pragma once

#include "app/workspace/directory_watcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvik {

enum class FileChangeKind { modified, deleted, moved };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::FileChangeKind> {
  static constexpr std::string_view type = "FileChangeKind";
  static constexpr std::array<std::string_view, 3> values{"modified", "deleted", "moved"};
};

namespace tarvik {

/// A change of a watched document made by something other than the program's own save.
struct FileChange {
  /// The document's path relative to the watched folder ("/" separators).
  std::string path{};
  FileChangeKind kind = FileChangeKind::modified;
  /// For `moved`: the new relative path, or the absolute destination when it lies
  /// outside the folder.
  std::optional<std::string> newPath{};

  bool operator==(const FileChange&) const = default;
  /// "FileChange(" path ", " kind [" → " newPath] ")".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const FileChange& c) { return out << c.toString(); }

/// Tells the editor when an open document changes on disk because of something other
/// than the program's own save. Watches the folders of the watched documents (not
/// recursively); saves that announced their content hash through `expectHashAfterWrite`
/// are not reported once the file holds that content. Another program's atomic save (a
/// temporary file moved over the document) counts as a modification of the document.
/// When the system may have lost events, every watched document of the affected folders
/// is checked against its remembered status. Loop thread only.
class FileChangeWatcher {
 public:
  /// Watches through `watcher`, or through an inotify watcher of its own when none is
  /// given.
  FileChangeWatcher(boost::asio::any_io_executor executor, const std::filesystem::path& root,
                    std::shared_ptr<DirectoryWatcher> watcher = nullptr);
  ~FileChangeWatcher();
  FileChangeWatcher(const FileChangeWatcher&) = delete;
  FileChangeWatcher& operator=(const FileChangeWatcher&) = delete;

  const std::filesystem::path& root() const;

  /// The changes; a listener that joins late misses earlier ones.
  platform::Broadcast<FileChange>& changes();

  /// The watched documents' relative paths, sorted.
  std::vector<std::string> watchedDocuments() const;

  /// Starts watching a document (its folder is watched when it exists). Ignored after
  /// `dispose`.
  awaitable<void> watchDocument(std::string relativePath);
  /// Stops watching a document and forgets its announced hash.
  awaitable<void> unwatchDocument(std::string relativePath);

  /// Records the content hash that the next write of the document will leave, replacing
  /// an earlier announcement; gives the hash back.
  std::string expectHashAfterWrite(const std::string& relativePath, std::string contentHash);

  /// Ends every folder watch and closes `changes`; nothing is reported afterwards.
  awaitable<void> dispose();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::FileChange> {
  std::size_t operator()(const tarvik::FileChange& c) const { return tarvik::platform::hashOf(c.path, c.kind, c.newPath); }
};
