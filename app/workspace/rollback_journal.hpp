#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "app/workspace/json_field.hpp"
#include "app/workspace/replace_retry.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/crypto/content_hash.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

/// One file of a rollback in progress: the content it should have, the content it is to
/// get, and where that content is staged.
struct RollbackJournalItem {
  std::string path;
  std::optional<platform::ContentHash> expected;
  std::optional<platform::ContentHash> target;
  std::optional<std::string> staging;

  bool operator==(const RollbackJournalItem&) const = default;
  Json toJson() const;
  std::string toString() const;
};

/// A rollback of project files in progress, read from
/// `.tarvik/history/journal/<op>.json`. Equal when the op ids are equal.
struct RollbackJournal {
  std::string opId;
  std::string taskId;
  std::string query;
  DateTime createdAt;
  std::vector<RollbackJournalItem> items;

  bool operator==(const RollbackJournal& other) const { return opId == other.opId; }
  /// Every item's path, then its staging path, without repeats.
  std::vector<std::string> paths() const;
  Json toJson() const;
  static RollbackJournal fromJson(const Json& json);
  std::string toString() const;
};

struct RollbackJournalScan {
  std::vector<RollbackJournal> journals;
  /// File names of rollback journals that failed to read. They stay on disk; since their
  /// paths are unknown, they are reported rather than registered.
  std::vector<std::string> unreadable;
};

class RollbackJournalStore {
 public:
  RollbackJournalStore(TarvikLayout layout, std::shared_ptr<WorkspaceDirectory> directory, ReplaceRetryPolicy policy = {});
  awaitable<RollbackJournalScan> pending();

 private:
  TarvikLayout layout_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  ReplaceRetryPolicy policy_;
};

/// Which paths each pending rollback holds, so that agent edits of them are refused.
/// Entries are only ever added.
class RollbackExclusionRegistry {
 public:
  /// Registers `paths` for `opId` and gives nullopt, or gives the other op id that holds
  /// one of them and registers nothing.
  std::optional<std::string> tryBegin(const std::string& opId, const std::vector<std::string>& paths);
  std::optional<std::string> excludingOp(const std::string& path) const;
  bool isEmpty() const { return byOp_.empty(); }

 private:
  std::map<std::string, std::set<std::string>> byOp_;
  std::map<std::string, std::string> byPath_;
};

}  // namespace tarvik
