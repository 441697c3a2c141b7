#pragma once

#include "platform/crypto/content_hash.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

struct PathKey;

/// Why `segment` cannot stand as one file or folder name, or nullopt when it can.
std::optional<std::string> unsafeSegmentReasonOf(std::string_view segment);

/// Returns `segment` when it is a safe single name; otherwise throws `ArgumentError`
/// named `argumentName` with the reason and the segment as its value.
const std::string& requireSafeSegment(const std::string& segment, std::string_view argumentName);

/// Where every record the edit gate keeps about a project lies under its `.tarvik`
/// folder. The members give absolute paths (the root joined with the relative form);
/// the `*Relative` functions give the same places relative to the root with "/", which
/// is how the stores reach them through the root's directory handle.
class TarvikLayout {
 public:
  explicit TarvikLayout(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  std::filesystem::path tarvikDir() const { return at(tarvikDirRelative()); }
  std::filesystem::path editLocksFile() const { return at(editLocksFileRelative()); }
  std::filesystem::path historyDir() const { return at(historyDirRelative()); }
  std::filesystem::path objectsDir() const { return at(objectsDirRelative()); }
  std::filesystem::path objectFile(const platform::ContentHash& hash) const { return at(objectFileRelative(hash)); }
  std::filesystem::path filesDir() const { return at(filesDirRelative()); }
  std::filesystem::path pathChainDir(const PathKey& key) const;
  std::filesystem::path pathChainFile(const PathKey& key) const;
  std::filesystem::path tasksDir() const { return at(tasksDirRelative()); }
  std::filesystem::path taskChainDir(const std::string& taskId) const { return at(taskChainDirRelative(taskId)); }
  std::filesystem::path taskChainFile(const std::string& taskId) const { return at(taskChainFileRelative(taskId)); }
  std::filesystem::path journalDir() const { return at(journalDirRelative()); }
  std::filesystem::path writeJournalDir() const { return at(writeJournalDirRelative()); }
  std::filesystem::path writeJournalFile(const std::string& opId) const { return at(writeJournalFileRelative(opId)); }

  static std::string tarvikDirRelative() { return ".tarvik"; }
  static std::string editLocksFileRelative() { return ".tarvik/locks/edit_locks.json"; }
  static std::string historyDirRelative() { return ".tarvik/history"; }
  static std::string objectsDirRelative() { return ".tarvik/history/objects"; }
  static std::string objectFanoutDirRelative(const platform::ContentHash& hash);
  static std::string objectFileRelative(const platform::ContentHash& hash);
  static std::string filesDirRelative() { return ".tarvik/history/files"; }
  static std::string pathChainDirRelative(const PathKey& key);
  static std::string pathChainFileRelative(const PathKey& key);
  static std::string tasksDirRelative() { return ".tarvik/history/tasks"; }
  /// Throw `ArgumentError` "taskId" for an id that is not a safe segment.
  static std::string taskChainDirRelative(const std::string& taskId);
  static std::string taskChainFileRelative(const std::string& taskId);
  static std::string journalDirRelative() { return ".tarvik/history/journal"; }
  static std::string writeJournalDirRelative() { return ".tarvik/history/journal/writes"; }
  /// Throws `ArgumentError` "opId" for an id that is not a safe segment.
  static std::string writeJournalFileRelative(const std::string& opId);

 private:
  std::filesystem::path at(const std::string& relative) const { return root_ / relative; }
  std::filesystem::path root_;
};

}  // namespace tarvik
