#include "app/shell/workspace_scope.hpp"

#include <array>
#include <utility>

namespace tarvik {

awaitable<void> WorkspaceScope::open(CreateService create) {
  for (const auto service : kStartOrder) {
    co_await create(service);
    opened_.push_back(service);
  }
}

awaitable<WorkspaceCloseOutcome> WorkspaceScope::close(StopCallback stop, AskDisposition ask) {
  auto task = [this, stop = std::move(stop), ask = std::move(ask)]() mutable {
    return closeNow(std::move(stop), std::move(ask));
  };
  auto outcome = co_await closeLane_.run("close", std::move(task));
  co_return outcome;
}

awaitable<WorkspaceCloseOutcome> WorkspaceScope::closeNow(StopCallback stop, AskDisposition ask) {
  if (closed_ || !actions_) {
    // An earlier close already stopped everything (or the services went and wound
    // themselves down); only the caller's own stop is left.
    const auto answer = co_await stop();
    co_return answer.value_or(false) ? WorkspaceCloseOutcome::closed : WorkspaceCloseOutcome::cancelled;
  }
  steps_.clear();
  WorkspaceClosePrompt prompt{actions_->dirtyPathKeys(), actions_->runningSessionNames()};
  if (!prompt.dirtyPathKeys.empty() || !prompt.runningSessionNames.empty()) {
    steps_.push_back(WorkspaceCloseStep::disposition);
    const auto decision = co_await ask(std::move(prompt));
    if (decision == WorkspaceCloseDecision::cancel) co_return WorkspaceCloseOutcome::cancelled;
  }
  const auto answer = co_await stop();
  if (!answer.value_or(false)) co_return WorkspaceCloseOutcome::cancelled;
  // Past this point the close cannot be cancelled any more. A step that fails leaves the
  // folder open, so a later close runs the steps again.
  using Action = awaitable<void> (ShellCloseActions::*)();
  static constexpr std::array<std::pair<WorkspaceCloseStep, Action>, 5> kSteps{{
      {WorkspaceCloseStep::cancelSearches, &ShellCloseActions::cancelSearches},
      {WorkspaceCloseStep::stopLanguageServer, &ShellCloseActions::stopLanguageServer},
      {WorkspaceCloseStep::terminateSessions, &ShellCloseActions::terminateSessions},
      {WorkspaceCloseStep::stopWatching, &ShellCloseActions::stopWatching},
      {WorkspaceCloseStep::releaseBuffers, &ShellCloseActions::releaseBuffers},
  }};
  for (const auto& [step, action] : kSteps) {
    // The services went while a wait ran: their own end stopped what was left.
    if (!actions_) break;
    steps_.push_back(step);
    co_await (actions_->*action)();
  }
  closed_ = true;
  co_return WorkspaceCloseOutcome::closed;
}

void WorkspaceScope::detach() { actions_ = nullptr; }

}  // namespace tarvik
