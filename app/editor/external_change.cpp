#include "app/editor/external_change.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {

awaitable<ExternalChangeOutcome> reloadFromDisk(std::string pathKey, const ReloadDocumentUseCase& reload) {
  const auto read = co_await reload.call(std::move(pathKey));
  ExternalChangeOutcome outcome = std::visit(
      platform::Overloaded{
          [](const DocumentRead& r) -> ExternalChangeOutcome { return ExternalChangeReloaded{r.text, r.diskHash}; },
          [](const DocumentReadFailed& f) -> ExternalChangeOutcome { return ExternalChangeReloadFailed{f.message}; },
          [](const DocumentImageRead&) -> ExternalChangeOutcome {
            return ExternalChangeReloadFailed{"이미지는 텍스트 편집기로 다시 읽을 수 없습니다"};
          },
      },
      read);
  co_return outcome;
}

awaitable<ExternalChangeOutcome> applyExternalChange(FileChange change, bool hasUnsavedChanges,
                                                     const ReloadDocumentUseCase& reload) {
  switch (change.kind) {
    case FileChangeKind::deleted:
      co_return ExternalChangePending{DocumentExternalChange::deleted};
    case FileChangeKind::moved:
      co_return ExternalChangePending{DocumentExternalChange::renamed};
    case FileChangeKind::modified:
      break;
  }
  if (hasUnsavedChanges) co_return ExternalChangeNeedsChoice{};
  co_return co_await reloadFromDisk(change.path, reload);
}

WatcherSyncPlan watcherSyncPlan(const std::vector<std::string>& openPathKeys,
                                const std::vector<std::string>& watchedPathKeys) {
  const std::set<std::string> open(openPathKeys.begin(), openPathKeys.end());
  const std::set<std::string> watched(watchedPathKeys.begin(), watchedPathKeys.end());
  WatcherSyncPlan plan;
  for (const auto& key : watched) {
    if (!open.contains(key)) plan.stopWatching.insert(key);
  }
  for (const auto& key : open) {
    if (!watched.contains(key)) plan.startWatching.insert(key);
  }
  return plan;
}

}  // namespace tarvik
