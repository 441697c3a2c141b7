#pragma once

#include "app/contracts/document_buffer.hpp"
#include "app/contracts/document_use_cases.hpp"
#include "app/workspace/file_change_watcher.hpp"
#include "platform/async/awaitable.hpp"

#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// The file was read again.
struct ExternalChangeReloaded {
  std::string text;
  std::string diskHash;
  bool operator==(const ExternalChangeReloaded&) const = default;
};
struct ExternalChangeReloadFailed {
  std::string message;
  bool operator==(const ExternalChangeReloadFailed&) const = default;
};
/// The file was deleted or moved: show the mark and keep the text.
struct ExternalChangePending {
  DocumentExternalChange change = DocumentExternalChange::deleted;
  bool operator==(const ExternalChangePending&) const = default;
};
/// The file changed while the document has unsaved edits: the person chooses.
struct ExternalChangeNeedsChoice {
  bool operator==(const ExternalChangeNeedsChoice&) const = default;
};
using ExternalChangeOutcome =
    std::variant<ExternalChangeReloaded, ExternalChangeReloadFailed, ExternalChangePending, ExternalChangeNeedsChoice>;

awaitable<ExternalChangeOutcome> reloadFromDisk(std::string pathKey, const ReloadDocumentUseCase& reload);
awaitable<ExternalChangeOutcome> applyExternalChange(FileChange change, bool hasUnsavedChanges,
                                                     const ReloadDocumentUseCase& reload);

/// How to make the watched documents equal the open ones.
struct WatcherSyncPlan {
  std::set<std::string> stopWatching;
  std::set<std::string> startWatching;
  bool operator==(const WatcherSyncPlan&) const = default;
};
WatcherSyncPlan watcherSyncPlan(const std::vector<std::string>& openPathKeys,
                                const std::vector<std::string>& watchedPathKeys);

}  // namespace tarvik
