#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "app/workspace/json_field.hpp"
#include "app/workspace/replace_retry.hpp"
#include "app/workspace/snapshot_chain_store.hpp"
#include "app/workspace/snapshot_record.hpp"
#include "app/workspace/staged_file.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// Every step of one commit of the edit gate, written before the first project file
/// changes and deleted after the last history append. One that still exists belongs to
/// an interrupted commit. Equal when the op ids are equal.
struct WriteJournal {
  std::string opId;
  std::string taskId;
  std::int64_t attempt = 0;
  DateTime createdAt;
  std::vector<SnapshotRecord> records;

  bool operator==(const WriteJournal& other) const { return opId == other.opId; }

  /// Every record's path, then its prev, without repeats.
  std::vector<std::string> paths() const;
  Json toJson() const;
  static WriteJournal fromJson(const Json& json);
  std::string toString() const;
};

struct WriteJournalScan {
  std::vector<WriteJournal> journals;
  /// File names ("….json") that failed to read.
  std::vector<std::string> unreadable;
  bool isEmpty() const { return journals.empty() && unreadable.empty(); }
};

/// The write journals of a project: `.tarvik/history/journal/writes/<op>.json`.
class WriteJournalStore {
 public:
  WriteJournalStore(TarvikLayout layout, std::shared_ptr<WorkspaceDirectory> directory, ReplaceRetryPolicy policy = {});

  std::filesystem::path fileOf(const std::string& opId) const { return layout_.writeJournalFile(opId); }
  /// Replaces the journal's file atomically and durably. `ArgumentError` "opId" first
  /// for an op id that is not a safe segment.
  awaitable<void> write(WriteJournal journal);
  class Pending;
  /// The journal's file written under a temporary name beside its own, on the calling
  /// thread (off the loop), for a caller that writes other files beside it: the pending
  /// journal takes it the rest of the way. `ArgumentError` "opId" as for `write`.
  Pending stageNow(const WriteJournal& journal) const;
  awaitable<void> remove(std::string opId);
  /// The readable journals and the names of the unreadable ones, in file-name order.
  awaitable<WriteJournalScan> pending();
  /// Removes what an interrupted commit left in the folder besides journals: temporary
  /// journal files and staged contents.
  awaitable<void> removeStaleTemporaries();

  /// Test seam passed to the atomic replace of the journal file.
  void setProbe(CommitProbe probe) { probe_ = std::move(probe); }

 private:
  TarvikLayout layout_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  ReplaceRetryPolicy policy_;
  CommitProbe probe_;
};

/// A journal on its way to disk, in the steps of a `StagedFile`: `flush`, then `rename`
/// to its own name, then `syncFolder`, after which it is durable; `remove` deletes it
/// after the commit. Destroyed before it is renamed, it removes its temporary file.
class WriteJournalStore::Pending {
 public:
  void flush() const;
  void rename();
  void syncFolder() const { file_.syncFolder(); }
  /// Deletes the journal but keeps its file open (see `StagedFile::unlinkKeepingOpen`).
  platform::UniqueFd remove() { return file_.unlinkKeepingOpen(); }

 private:
  friend class WriteJournalStore;
  Pending(StagedFile file, std::string name, CommitProbe probe)
      : file_(std::move(file)), name_(std::move(name)), probe_(std::move(probe)) {}

  StagedFile file_;
  std::string name_;
  CommitProbe probe_;
};

enum class WriteRecoveryVerdict { alreadyRecorded, completed, discarded, unresolved };

/// What the recovery decided for one journal file.
struct WriteRecoveryReport {
  /// The op id; the file name for an unreadable file.
  std::string opId;
  std::optional<std::string> taskId;
  /// One verdict per record, in record order.
  std::vector<std::pair<std::string, WriteRecoveryVerdict>> verdicts;
  std::vector<std::string> paths;
  bool corrupt = false;

  bool resolved() const;
  bool appendedAny() const;
  bool operator==(const WriteRecoveryReport&) const = default;
  std::string toString() const;
};

/// Judges every pending write journal record by record against the disk, finishes the
/// history of the steps that reached the disk, and deletes each journal that leaves
/// nothing undecided. Also removes the temporary files that the interrupted commit left
/// beside its files.
class WriteJournalRecovery {
 public:
  WriteJournalRecovery(SnapshotChainStore& chains, ReplaceRetryPolicy policy = {});

  /// Reports of the readable journals in file-name order, then one corrupt report per
  /// unreadable file (which stays on disk).
  awaitable<std::vector<WriteRecoveryReport>> replay();

 private:
  awaitable<WriteRecoveryVerdict> judge(const SnapshotRecord& record);

  SnapshotChainStore& chains_;
  ReplaceRetryPolicy policy_;
  WriteJournalStore journals_;
};

/// The temporary name beside a project file that the gate's commit `opId` uses for its
/// `index`-th change; recovery removes exactly these.
std::string commitTemporaryName(const std::string& leaf, const std::string& opId, std::size_t index);

/// The name in the write-journal folder under which commit `opId` stages the new content
/// of its `index`-th change before moving it over the file.
std::string commitStageName(const std::string& opId, std::size_t index);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::WriteRecoveryVerdict> {
  static constexpr std::string_view type = "WriteRecoveryVerdict";
  static constexpr std::array<std::string_view, 4> values{"alreadyRecorded", "completed", "discarded", "unresolved"};
};
