#include "app/shell/development_state_ports.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/project_folder_adding.hpp"
#include "app/shell/tarvik_workbench.hpp"
#include "app/source_control/git_workspace_controller.hpp"

namespace tarvik {

DevelopmentAccessInputs developmentAccessInputs(const CustomerIdeWorkspaceController& workspaces,
                                                const CustomerController* session, bool offlineInput) {
  DevelopmentAccessInputs in;
  in.switching = workspaces.switching();
  in.revoked = workspaces.accessRevoked();
  in.departureFailed = workspaces.departureFailed();
  if (workspaces.selected()) in.role = workspaces.selected()->role;
  // A list restored from the offline copy does not count until the server answered.
  in.catalogConfirmed = workspaces.loaded() && !workspaces.offline();
  if (session) {
    const CustomerSnapshot* snapshot = session->snapshot();
    in.signedIn = snapshot != nullptr;
    in.online = snapshot && !snapshot->offline;
  }
  in.offlineInput = offlineInput;
  return in;
}

awaitable<void> ManagedSessionsPort::closeProject(std::string projectRoot) {
  co_await sessions_.closeProject(std::move(projectRoot));
}

void ManagedSessionsPort::finishedDeparture(const std::string& projectRoot) { sessions_.finishedDeparture(projectRoot); }

awaitable<void> ManagedSessionsPort::close() { co_await sessions_.close(); }

bool ManagedSessionsPort::isWriting() const { return sessions_.isWriting(); }

int ManagedSessionsPort::liveCount() const {
  int count = 0;
  for (const auto& conversation : sessions_.host().conversations()) {
    if (conversation && ManagedWorkspaceSessions::isLive(*conversation)) ++count;
  }
  return count;
}

std::string ManagedSessionsPort::canonicalRoot(const std::string& path) const {
  return ManagedWorkspaceSessions::canonicalRoot(path);
}

awaitable<bool> WorkbenchStatePort::closeWorkspace(WorkspaceScope::StopCallback finish, views::TarvikClosePurpose purpose,
                                                   std::optional<std::string> targetProjectName) {
  const bool closed = co_await workbench_.closeWorkspace(std::move(finish), purpose, std::move(targetProjectName));
  co_return closed;
}

TarvikShellMode WorkbenchStatePort::mode() const { return workbench_.layout().mode(); }

awaitable<bool> WorkbenchStatePort::admitFolder(std::filesystem::path folder, ProjectSource source) {
  if (!adding_) co_return true;
  const bool admitted = co_await adding_->admitFolder(folder.string(), source);
  co_return admitted;
}

awaitable<void> WorkbenchStatePort::requireManagedEditable() {
  auto requireEditable = requireEditable_;
  if (requireEditable) co_await requireEditable();
}

void WorkbenchStatePort::openAtLocation(std::string path, int line, int column, std::function<bool()> isCurrent) {
  workbench_.showLocation(std::move(path), line, column, std::move(isCurrent));
}

bool WorkbenchStatePort::gitWriting() const {
  const auto* git = workbench_.gitController();
  return git && git->writing();
}

}  // namespace tarvik
