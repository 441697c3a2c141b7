#include "app/shell/sign_out_flow.hpp"

#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/shell/development_state.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"

#include <exception>
#include <memory>

namespace tarvik {

namespace {

/// The finishing step of both departures: the app-wide features stop, then `departed`
/// (when given) records that they did.
awaitable<std::optional<bool>> stopAppFeatures(DevelopmentState* state, std::shared_ptr<bool> departed) {
  co_await state->closeAppFeatures();
  if (departed) *departed = true;
  co_return true;
}

}  // namespace

SignOutFlow::SignOutFlow(Options options) : options_(std::move(options)) {
  if (!options_.state) throw platform::ArgumentError("state", "must be given");
}

SignOutFlow::~SignOutFlow() {
  weak_.invalidate();
  detachDeparture();
}

namespace {

awaitable<bool> departOrRefuse(platform::WeakPtr<SignOutFlow> flow, std::string name) {
  if (!flow) co_return false;
  const bool departed = co_await flow->prepareTeamWorkspaceChange(std::move(name));
  co_return departed;
}

}  // namespace

void SignOutFlow::attachDeparture(CustomerIdeWorkspaceController& workspaces) {
  detachDeparture();
  workspaces_ = &workspaces;
  workspaces.attachDeparture(this, [weak = weak_.weak()](std::string name) { return departOrRefuse(weak, std::move(name)); });
}

void SignOutFlow::detachDeparture() {
  if (workspaces_) workspaces_->detachDeparture(this);
  workspaces_ = nullptr;
}

awaitable<int> SignOutFlow::runningWork() {
  auto weak = weak_.weak();
  // Copied: the flow may go while the team answers.
  auto tasks = options_.runningAgentTasks;
  int count = 0;
  try {
    if (tasks) count = co_await tasks();
  } catch (const std::exception&) {
    // A team that cannot answer counts as idle.
    count = 0;
  }
  if (weak && weak->options_.liveManagedSessions) count += weak->options_.liveManagedSessions();
  co_return count;
}

std::string SignOutFlow::workspaceChangeText(int runningWork, const std::string& workspaceName) {
  return "진행 중인 에이전트 작업 " + std::to_string(runningWork) + "개를 멈추고 " + workspaceName +
         " 작업 공간으로 옮겨요. 저장하지 않은 내용은 이어서 확인합니다.";
}

awaitable<void> SignOutFlow::signOut(SignOutAsker asker) {
  if (signingOut_) co_return;
  signingOut_ = true;
  auto weak = weak_.weak();
  // Cleared on every way out, also when a dialog throws.
  struct Clear {
    platform::WeakPtr<SignOutFlow> flow;
    ~Clear() {
      if (flow) flow->signingOut_ = false;
    }
  } clear{weak};
  try {
    co_await signOutSteps(asker);
    co_return;
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.auth", std::string("Could not finish workspace cleanup before signing out. ") + error.what());
  }
  if (weak && weak->options_.state->mounted() && asker.mounted && asker.mounted() && asker.showFailure) {
    try {
      co_await asker.showFailure();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.auth", "the cleanup failure is logged above; a dialog that cannot show leaves nothing to undo");
    }
  }
}

awaitable<void> SignOutFlow::signOutSteps(SignOutAsker asker) {
  auto weak = weak_.weak();
  const int count = co_await runningWork();
  if (!weak || !asker.mounted || !asker.mounted()) co_return;
  if (!asker.confirm) co_return;
  const bool confirmed = co_await asker.confirm(count);
  if (!confirmed || !weak) co_return;
  DevelopmentState* state = options_.state;
  DevelopmentState::BeforeTeardown stopFeatures = [state] { return stopAppFeatures(state, nullptr); };
  const bool released =
      co_await state->releaseCurrent(views::TarvikClosePurpose::closeWorkspace, std::nullopt, std::move(stopFeatures));
  if (!released || !weak || !state->mounted()) co_return;
  try {
    auto clear = weak->options_.clearPendingNotifications;
    if (clear) co_await clear();
  } catch (const std::exception& error) {
    // Leftover notices must not keep the user signed in, whatever failed.
    platform::logWarning("tarvik.auth", "Pending notifications were not cleared before signing out: " + platform::errorText(error));
  }
  if (!weak || !state->mounted()) co_return;
  auto signOutOperation = weak->options_.signOut;
  bool signedOut = false;
  if (signOutOperation) signedOut = co_await signOutOperation();
  if (signedOut || !weak || !state->mounted()) co_return;
  // The folder is already torn down: show none, and forget it as the last folder.
  state->switchTo(std::nullopt);
  if (asker.mounted && asker.mounted() && asker.showFailure) co_await asker.showFailure();
}

awaitable<bool> SignOutFlow::prepareTeamWorkspaceChange(std::string workspaceName) {
  auto weak = weak_.weak();
  const int count = co_await runningWork();
  if (!weak) co_return false;
  if (count > 0) {
    if (!options_.workbenchMounted || !options_.workbenchMounted()) co_return false;
    auto confirm = options_.confirmWorkspaceChange;
    if (!confirm) co_return false;
    const bool agreed = co_await confirm(workspaceChangeText(count, workspaceName));
    if (!agreed || !weak) co_return false;
  }
  DevelopmentState* state = options_.state;
  auto departed = std::make_shared<bool>(false);
  DevelopmentState::BeforeTeardown stopFeatures = [state, departed] { return stopAppFeatures(state, departed); };
  const bool released =
      co_await state->releaseCurrent(views::TarvikClosePurpose::switchWorkspace, workspaceName, std::move(stopFeatures));
  if (!released) co_return false;
  // A workbench that closed without its finishing step left the features running.
  if (!*departed) co_await state->closeAppFeatures();
  if (weak && weak->options_.releaseBuilderSessions) weak->options_.releaseBuilderSessions();
  co_return true;
}

}  // namespace tarvik
