#pragma once

#include "app/shell/development_state.hpp"

#include <functional>

namespace tarvik {

class CustomerController;
class CustomerIdeWorkspaceController;
class ManagedWorkspaceSessions;
class ProjectFolderAdding;
class TarvikWorkbenchState;

/// What the access rules read from the team-workspace controller and, when one is in
/// scope, the session controller; `offlineInput` is the account's restored-offline flag.
DevelopmentAccessInputs developmentAccessInputs(const CustomerIdeWorkspaceController& workspaces,
                                                const CustomerController* session, bool offlineInput);

/// The application state's view of the managed workspace sessions.
class ManagedSessionsPort final : public DevelopmentManagedSessions {
 public:
  /// `sessions` must outlive the port.
  explicit ManagedSessionsPort(ManagedWorkspaceSessions& sessions) : sessions_(sessions) {}
  awaitable<void> closeProject(std::string projectRoot) override;
  void finishedDeparture(const std::string& projectRoot) override;
  awaitable<void> close() override;
  bool isWriting() const override;
  int liveCount() const override;
  std::string canonicalRoot(const std::string& path) const override;

 private:
  ManagedWorkspaceSessions& sessions_;
};

/// The application state's view of a mounted workbench.
class WorkbenchStatePort final : public DevelopmentWorkbench {
 public:
  /// `workbench` and `adding` (when given) must outlive the port. Without `adding` every
  /// folder counts as admitted; without `requireEditable` nothing is refused.
  WorkbenchStatePort(TarvikWorkbenchState& workbench, ProjectFolderAdding* adding,
                     std::function<awaitable<void>()> requireEditable)
      : workbench_(workbench), adding_(adding), requireEditable_(std::move(requireEditable)) {}
  awaitable<bool> closeWorkspace(WorkspaceScope::StopCallback finish, views::TarvikClosePurpose purpose,
                                 std::optional<std::string> targetProjectName) override;
  TarvikShellMode mode() const override;
  awaitable<bool> admitFolder(std::filesystem::path folder, ProjectSource source) override;
  awaitable<void> requireManagedEditable() override;
  bool gitWriting() const override;
  void openAtLocation(std::string path, int line, int column, std::function<bool()> isCurrent) override;

 private:
  TarvikWorkbenchState& workbench_;
  ProjectFolderAdding* adding_;
  std::function<awaitable<void>()> requireEditable_;
};

}  // namespace tarvik
