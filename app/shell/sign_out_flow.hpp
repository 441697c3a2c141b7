#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <string>

namespace tarvik {

class CustomerIdeWorkspaceController;
class DevelopmentState;

/// The control that asked for sign-out: whether it is still shown, and the two dialogs
/// over it.
struct SignOutAsker {
  std::function<bool()> mounted{};
  /// The sign-out question with the running-work count; true only when confirmed.
  std::function<awaitable<bool>(int runningWork)> confirm{};
  /// "로그아웃을 마치지 못했어요".
  std::function<awaitable<void>()> showFailure{};
};

/// Sign-out and the move to another team workspace. Both stop every agent that could still
/// change files, let the user keep unsaved documents, close the open folder in the
/// workbench's order and stop the app-wide features before the identity changes. Loop
/// thread only; the state must outlive the flow.
class SignOutFlow {
 public:
  struct Options {
    /// Must outlive the flow.
    DevelopmentState* state = nullptr;
    /// Running agent-team tasks (0 when the feature never opened or fails to answer).
    std::function<awaitable<int>()> runningAgentTasks{};
    /// Live managed conversations (0 while the managed sessions do not exist).
    std::function<int()> liveManagedSessions{};
    std::function<awaitable<void>()> clearPendingNotifications{};
    /// Signs out; answers whether it succeeded.
    std::function<awaitable<bool>()> signOut{};
    /// The workbench view is mounted (the change question is shown over it).
    std::function<bool()> workbenchMounted{};
    /// The question before a team change with running work; true to go on.
    std::function<awaitable<bool>(std::string text)> confirmWorkspaceChange{};
    std::function<void()> releaseBuilderSessions{};
  };

  static constexpr const char* kFailureTitle = "로그아웃을 마치지 못했어요";
  static constexpr const char* kFailureText = "실행 중인 작업과 연결 상태를 확인하고 다시 시도해 주세요.";
  static constexpr const char* kChangeTitle = "작업 공간을 바꿀까요?";

  explicit SignOutFlow(Options options);
  ~SignOutFlow();

  /// Agent-team tasks and live managed conversations.
  awaitable<int> runningWork();
  bool signingOut() const { return signingOut_; }

  /// Confirms, closes the folder and the app features, clears pending notices and signs
  /// out; a second call while one runs is ignored. A failed sign-out leaves no folder open
  /// and shows the failure dialog.
  awaitable<void> signOut(SignOutAsker asker);
  /// The team-workspace controller's departure step: true once the open folder and the
  /// app features were let go of and the builder sessions released.
  awaitable<bool> prepareTeamWorkspaceChange(std::string workspaceName);

  static std::string workspaceChangeText(int runningWork, const std::string& workspaceName);

  /// Makes `prepareTeamWorkspaceChange` the controller's departure step until the flow
  /// goes; the controller must outlive the flow or be detached first.
  void attachDeparture(CustomerIdeWorkspaceController& workspaces);
  void detachDeparture();

 private:
  awaitable<void> signOutSteps(SignOutAsker asker);

  Options options_;
  CustomerIdeWorkspaceController* workspaces_ = nullptr;
  bool signingOut_ = false;
  platform::WeakPtrFactory<SignOutFlow> weak_{this};
};

}  // namespace tarvik
