#pragma once

#include "app/projects/deployment_models.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tarvik {

/// The journal's lock was held by someone else for the whole wait.
class DeploymentJournalLockTimeout : public std::runtime_error {
 public:
  DeploymentJournalLockTimeout() : std::runtime_error("deployment journal lock timed out") {}
};

/// Every deployment request of one project, recorded in ".tarvik/editor/deployment-journal.json"
/// before it is sent and updated with what became of it: a request whose answer was lost
/// stays open and is recovered, never sent again. At most one open request per
/// environment. Each operation is one read-change-write transaction, in call order per
/// project within the program and under an exclusive lock on "deployment-journal.lock"
/// between programs. Refusals and bad files are `DeploymentFailure` `journal`; preparing a
/// transaction fails with the file-system error or `DeploymentJournalLockTimeout`.
class ProjectDeploymentJournal {
 public:
  using Clock = std::function<DateTime()>;
  static constexpr std::uintmax_t kMaxBytes = 262144;
  static constexpr std::size_t kMaxEntries = 100;

  explicit ProjectDeploymentJournal(std::filesystem::path projectDirectory, Clock clock = DateTime::nowUtc,
                                    std::chrono::milliseconds lockWait = std::chrono::seconds(5));

  awaitable<void> begin(DeploymentIntent intent);
  awaitable<void> attachRun(DeploymentIntent intent, std::int64_t runId);
  awaitable<void> reject(DeploymentIntent intent);
  awaitable<void> acknowledge(DeploymentObservation observation);
  awaitable<std::vector<PendingDeployment>> pending();

 private:
  using Entries = std::vector<nlohmann::ordered_json>;
  /// Runs `action` on the entries under the lane and the lock; the action returns whether
  /// to save them.
  awaitable<void> transaction(std::function<bool(Entries&)> action);

  std::filesystem::path projectDirectory_;
  Clock clock_;
  std::chrono::milliseconds lockWait_;
};

}  // namespace tarvik
