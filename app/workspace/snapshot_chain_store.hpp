#pragma once

#include "app/workspace/path_key.hpp"
#include "app/workspace/replace_retry.hpp"
#include "app/workspace/snapshot_record.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/awaitable.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// What is on disk at a path: nothing, something that is not a regular file, or a
/// regular file with the hash of its bytes.
struct PathState {
  bool notRegular = false;
  std::optional<platform::ContentHash> hash;

  static PathState absent() { return {}; }
  static PathState notRegularEntry() { return PathState{true, std::nullopt}; }
  bool isAbsent() const { return !notRegular && !hash; }

  bool operator==(const PathState&) const = default;
  std::string toString() const;
};

/// The history's JSON-lines chains: one version chain per path
/// (`.tarvik/history/files/<key>/versions.jsonl`, a header line then one record per
/// step) and one task chain per task (`.tarvik/history/tasks/<task>/snapshots.jsonl`).
/// Every line ends with a line feed; an append is flushed before it counts. A final
/// line without its line feed is what a crash in the middle of an append leaves: reads
/// ignore it and the next append cuts it off before writing.
class SnapshotChainStore {
 public:
  SnapshotChainStore(TarvikLayout layout, PathKeyNormalizer normalizer);
  SnapshotChainStore(TarvikLayout layout, PathKeyNormalizer normalizer, std::shared_ptr<WorkspaceDirectory> directory);

  const TarvikLayout& layout() const { return layout_; }
  const PathKeyNormalizer& normalizer() const { return normalizer_; }
  const std::shared_ptr<WorkspaceDirectory>& directory() const { return directory_; }

  /// The record's `path`, then its `prev` unless both have one key.
  std::vector<std::string> chainPathsOf(const SnapshotRecord& record) const;

  /// Appends to the task chain and the version chain of each chain path.
  awaitable<void> append(SnapshotRecord record);
  /// `append` on the calling thread, for a caller already off the loop.
  void appendNow(const SnapshotRecord& record) const;
  /// Appends only to those chains that lack a record with the record's id.
  awaitable<void> appendMissing(SnapshotRecord record);
  awaitable<bool> isFullyRecorded(SnapshotRecord record);
  /// Removes the record's lines from every chain that has one: for a step found not to
  /// have happened, whose appends were cut short.
  awaitable<void> dropStep(SnapshotRecord record);

  /// The path's version chain in file order (empty without a file).
  awaitable<std::vector<SnapshotRecord>> versionsOf(std::string relativePath);
  /// The task chain sorted by `seq`, with ids and step numbers checked to be unique.
  awaitable<std::vector<SnapshotRecord>> snapshotsOfTask(std::string taskId);
  awaitable<std::optional<SnapshotRecord>> globalLastSnapshotOf(std::string relativePath);

  void setProbe(CommitProbe probe) { probe_ = std::move(probe); }

 private:
  TarvikLayout layout_;
  PathKeyNormalizer normalizer_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  CommitProbe probe_;
};

/// What is at `relative` below `root`, without following a link. With `exact`, a file
/// whose names on the way are not spelled on disk with exactly these code units (a
/// case-insensitive volume answering for another spelling) counts as absent.
awaitable<PathState> probePathState(std::shared_ptr<platform::BeneathDirectory> root, std::string relative,
                                    bool exact = false);

/// True when every name of `relative` is listed in its folder with exactly these code
/// units. Blocking.
bool exactSpellingExists(const platform::BeneathDirectory& root, const std::string& relative);

}  // namespace tarvik
