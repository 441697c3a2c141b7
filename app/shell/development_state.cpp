#include "app/shell/development_state.hpp"

#include "app/projects/cloud_watch_log_reader.hpp"
#include "app/projects/deployment_models.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/shell/workspace_resources.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <filesystem>

namespace tarvik {

bool DevelopmentAccess::workspaceAllowed(const DevelopmentAccessInputs& in) {
  return !in.switching && !in.revoked && !in.departureFailed && in.role == "admin";
}

bool DevelopmentAccess::localAllowed(const DevelopmentAccessInputs& in) {
  return in.signedIn.value_or(true) && workspaceAllowed(in);
}

bool DevelopmentAccess::remoteAllowed(const DevelopmentAccessInputs& in) {
  const bool connected = in.signedIn ? (*in.signedIn && in.online.value_or(false)) : !in.offlineInput;
  return connected && workspaceAllowed(in) && in.catalogConfirmed;
}

bool DevelopmentAccess::managedAllowed(const DevelopmentAccessInputs& in) {
  return in.signedIn.value_or(true) && !in.revoked && !in.departureFailed && in.role == "admin";
}

DevelopmentState::DevelopmentState(Options options)
    : options_(std::move(options)), tasks_(options_.executor, "tarvik.workspace") {
  if (!options_.projects) throw platform::ArgumentError("projects", "must be given");
  root_ = options_.initialRoot;
  registryListener_ = options_.projects->addListener([this] {
    if (mounted_) notifyListeners();
  });
  if (root_) tasks_.spawn(platform::runUncancellable(options_.projects->markOpened(root_->string())));
}

DevelopmentState::~DevelopmentState() { weak_.invalidate(); }

void DevelopmentState::unmount() { mounted_ = false; }

void DevelopmentState::dispose() {
  mounted_ = false;
  weak_.invalidate();
  registryListener_ = {};
  ChangeNotifier::dispose();
}

void DevelopmentState::setSidebarCollapsed(bool collapsed) {
  if (collapsed == sidebarCollapsed_) return;
  sidebarCollapsed_ = collapsed;
  notifyListeners();
}

DevelopmentAccessInputs DevelopmentState::inputs() const { return options_.access ? options_.access() : DevelopmentAccessInputs{}; }

bool DevelopmentState::managedWriting() const {
  auto* sessions = managed();
  return sessions && sessions->isWriting();
}

bool DevelopmentState::unmanagedBusy() const {
  if (options_.agentTeamBusy && options_.agentTeamBusy()) return true;
  auto* wb = workbench();
  return wb && wb->gitWriting();
}

awaitable<void> DevelopmentState::requireLocalAccess() {
  if (!mounted_ || !localAllowed() || managedWriting()) throw platform::StateError(kLocalRefused);
  co_return;
}

awaitable<void> DevelopmentState::requireRemoteAccess() {
  if (!mounted_ || !remoteAllowed() || managedWriting()) throw platform::StateError(kRemoteRefused);
  co_return;
}

void DevelopmentState::checkManaged(const std::string& owner) const {
  if (!mounted_ || owner != options_.scope || !DevelopmentAccess::managedAllowed(inputs())) {
    throw platform::StateError(kManagedRefused);
  }
}

awaitable<void> DevelopmentState::requireManagedAccess(std::string owner, std::string projectRoot) {
  checkManaged(owner);
  auto weak = weak_.weak();
  // Copied: the lookup must outlive this state if the state goes while it runs.
  auto isTrusted = options_.isTrusted;
  bool trusted = false;
  if (isTrusted) trusted = co_await isTrusted(projectRoot);
  if (!weak) throw platform::StateError(kManagedRefused);
  if (!trusted) throw platform::StateError(kUntrusted);
  // The trust lookup waited: the workspace may have changed meanwhile.
  weak->checkManaged(owner);
}

awaitable<void> DevelopmentState::requireManagedRequest(std::string owner, std::string projectRoot) {
  auto weak = weak_.weak();
  co_await requireManagedAccess(owner, projectRoot);
  if (!weak) throw platform::StateError(kProjectChanged);
  DevelopmentWorkbench* wb = weak->workbench();
  DevelopmentManagedSessions* sessions = weak->managed();
  bool current = false;
  if (wb && sessions && weak->root_) {
    try {
      current = sessions->canonicalRoot(weak->root_->string()) == projectRoot;
    } catch (const std::filesystem::filesystem_error&) {
      current = false;  // the open folder is gone
    }
  }
  if (!current) throw platform::StateError(kProjectChanged);
  co_await wb->requireManagedEditable();
}

awaitable<void> DevelopmentState::connectGuard(std::string repository, std::string note, std::function<void()> deny) {
  auto weak = weak_.weak();
  co_await requireRemoteAccess();
  auto confirm = options_.confirmTrust;
  std::optional<bool> trusted;
  if (confirm) trusted = co_await confirm(repository, note);
  if (!weak || !weak->mounted_ || trusted != true) deny();
  co_await weak->requireRemoteAccess();
}

awaitable<void> DevelopmentState::trustCheck(std::string repository, std::function<void()> deny) {
  auto isTrusted = options_.isTrusted;
  bool trusted = false;
  if (isTrusted) trusted = co_await isTrusted(repository);
  if (!trusted) deny();
}

namespace {
void denyDeployment() { throw DeploymentFailure(DeploymentFailureKind::denied); }
void denyLogs() { throw OperationalLogFailure(OperationalLogFailureKind::denied); }
}  // namespace

awaitable<void> DevelopmentState::deploymentConnectGuard(std::string repository) {
  co_await connectGuard(std::move(repository), kDeploymentTrustNote, denyDeployment);
}

awaitable<void> DevelopmentState::deploymentTrustCheck(std::string repository) {
  co_await trustCheck(std::move(repository), denyDeployment);
}

awaitable<void> DevelopmentState::logsConnectGuard(std::string repository) {
  co_await connectGuard(std::move(repository), kLogsTrustNote, denyLogs);
}

awaitable<void> DevelopmentState::logsTrustCheck(std::string repository) { co_await trustCheck(std::move(repository), denyLogs); }

bool DevelopmentState::isOpen(const std::string& path) const {
  return root_ && isSameProjectPath(root_->string(), path);
}

std::string DevelopmentState::targetNameOf(const std::string& path) const {
  if (auto entry = options_.projects->find(path)) return entry->name;
  return projectNameOf(path);
}

namespace {

awaitable<std::optional<bool>> finishDeparture(platform::WeakPtr<DevelopmentState> weak,
                                               std::function<DevelopmentManagedSessions*()> sessionsOf,
                                               std::optional<std::filesystem::path> folder,
                                               DevelopmentState::BeforeTeardown beforeTeardown) {
  DevelopmentManagedSessions* sessions = weak && sessionsOf ? sessionsOf() : nullptr;
  if (folder && sessions) {
    try {
      co_await sessions->closeProject(folder->string());
    } catch (const std::filesystem::filesystem_error& error) {
      // A folder deleted while open has no real path any more; it must still close.
      platform::logWarning("tarvik.agent", std::string("Could not resolve the folder being closed: ") + error.what());
    }
  }
  if (!beforeTeardown) co_return true;
  const auto answer = co_await beforeTeardown();
  co_return answer.value_or(true);
}

}  // namespace

awaitable<bool> DevelopmentState::releaseCurrent(views::TarvikClosePurpose purpose,
                                                 std::optional<std::string> targetProjectName,
                                                 BeforeTeardown beforeTeardown) {
  auto weak = weak_.weak();
  const auto folder = root_;
  auto sessionsOf = options_.managedSessions;
  WorkspaceScope::StopCallback finish = [weak, sessionsOf, folder, beforeTeardown] {
    return finishDeparture(weak, sessionsOf, folder, beforeTeardown);
  };
  DevelopmentWorkbench* wb = workbench();
  if (!wb) {
    const auto answer = co_await finish();
    co_return answer.value_or(true);
  }
  const bool closed = co_await wb->closeWorkspace(std::move(finish), purpose, std::move(targetProjectName));
  co_return closed;
}

void DevelopmentState::switchTo(std::optional<std::filesystem::path> folder, std::optional<TarvikShellMode> mode) {
  if (!mounted_) return;
  if (root_) {
    if (auto* sessions = managed()) sessions->finishedDeparture(root_->string());
  }
  sidebarCollapsed_ = false;
  if (mode) {
    mode_ = *mode;
  } else if (auto* wb = workbench()) {
    mode_ = wb->mode();
  }
  root_ = std::move(folder);
  ++workbenchGeneration_;
  notifyListeners();
  if (options_.preferences) {
    tasks_.spawn(platform::runUncancellable(rememberWorkspace(*options_.preferences, options_.scope, root_)));
  }
  if (root_) tasks_.spawn(platform::runUncancellable(options_.projects->markOpened(root_->string())));
}

awaitable<bool> DevelopmentState::selectProject(std::string path, std::optional<TarvikShellMode> mode) {
  if (isOpen(path)) co_return true;
  if (!options_.projects->refreshAvailability(path)) co_return false;
  auto weak = weak_.weak();
  const bool released = co_await releaseCurrent(views::TarvikClosePurpose::switchWorkspace, targetNameOf(path));
  if (!released || !weak || !weak->mounted_) co_return false;
  weak->switchTo(std::filesystem::path(normalizeProjectPath(path)), mode);
  co_return true;
}

awaitable<void> DevelopmentState::closeAppFeatures() {
  auto weak = weak_.weak();
  if (auto* sessions = managed()) co_await sessions->close();
  if (!weak) co_return;
  if (options_.suspendOperationalLogs) options_.suspendOperationalLogs();
  if (options_.stopObservingDeployments) options_.stopObservingDeployments();
  auto closeScreenshots = options_.closeStoreScreenshots;
  auto closeAgentTeam = options_.closeAgentTeam;
  if (closeScreenshots) co_await closeScreenshots();
  if (closeAgentTeam) co_await closeAgentTeam();
}

awaitable<void> DevelopmentState::openWorkspace() {
  auto pickFolder = options_.pickFolder;
  if (!pickFolder) co_return;
  auto weak = weak_.weak();
  std::optional<std::filesystem::path> start;
  if (root_) start = root_->parent_path();
  auto picked = co_await pickFolder(start);
  if (!picked || !weak || !weak->mounted_) co_return;
  if (weak->root_ && weak->root_->string() == picked->string()) co_return;
  bool admitted = true;
  if (auto* wb = weak->workbench()) admitted = co_await wb->admitFolder(*picked, ProjectSource::local);
  if (!admitted || !weak || !weak->mounted_) co_return;
  const bool released =
      co_await weak->releaseCurrent(views::TarvikClosePurpose::switchWorkspace, weak->targetNameOf(picked->string()));
  if (released && weak) weak->switchTo(*picked);
}

awaitable<bool> DevelopmentState::openProjectPath(std::string path) {
  if (!mounted_) co_return false;
  if (root_ && root_->string() == path) co_return true;
  auto weak = weak_.weak();
  co_await options_.projects->add(path, ProjectSource::created);
  if (!weak || !weak->mounted_) co_return false;
  const bool released = co_await weak->releaseCurrent(views::TarvikClosePurpose::switchWorkspace, weak->targetNameOf(path));
  if (!released || !weak) co_return false;
  weak->switchTo(std::filesystem::path(path));
  co_return true;
}

awaitable<void> DevelopmentState::addProject(std::string path, ProjectSource source, std::optional<TarvikShellMode> mode) {
  auto weak = weak_.weak();
  co_await options_.projects->add(path, source);
  if (!weak) co_return;
  co_await weak->selectProject(std::move(path), mode);
}

awaitable<void> DevelopmentState::removeProject(std::string path) {
  auto weak = weak_.weak();
  auto projects = options_.projects;
  if (isOpen(path)) {
    const bool released = co_await releaseCurrent(views::TarvikClosePurpose::closeWorkspace);
    if (!released || !weak) co_return;
    weak->switchTo(std::nullopt);
  }
  co_await projects->remove(std::move(path));
}

awaitable<void> DevelopmentState::closeWorkspace() {
  auto weak = weak_.weak();
  const bool released = co_await releaseCurrent(views::TarvikClosePurpose::closeWorkspace);
  if (released && weak) weak->switchTo(std::nullopt);
}

awaitable<void> DevelopmentState::openKnowledgeSource(std::string folder, std::string relativePath, int line) {
  auto weak = weak_.weak();
  DevelopmentWorkbench* remembered = workbench();
  auto isCurrent = [weak, remembered, folder] {
    return weak && weak->mounted_ && weak->localAllowed() && weak->root_ && weak->root_->string() == folder &&
           weak->workbench() == remembered;
  };
  const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path target = (base / relativePath).lexically_normal();
  const auto inside = target.lexically_relative(base);
  const bool within = !std::filesystem::path(relativePath).is_absolute() && !inside.empty() && *inside.begin() != "..";
  if (!remembered || !isCurrent() || !within) co_return;
  if (options_.showWorkbench) options_.showWorkbench();
  const bool opened = co_await remembered->opening();
  if (!opened || !isCurrent()) co_return;
  remembered->openAtLocation(target.string(), line <= 0 ? 1 : line, 1, isCurrent);
}

void DevelopmentState::askNewApp(std::string name) {
  pendingNewAppName_ = std::move(name);
  ++newAppRequests_;
}

std::optional<std::string> DevelopmentState::takeNewAppName() { return std::exchange(pendingNewAppName_, std::nullopt); }

std::vector<ResourceWorkspace> DevelopmentState::resourceWorkspaces(std::vector<ResourceWorkspace> extra) {
  std::vector<ResourceWorkspace> out;
  bool openRegistered = false;
  auto weak = weak_.weak();
  for (const auto& entry : options_.projects->entries()) {
    if (root_ && entry.path == root_->string()) openRegistered = true;
    const std::string path = entry.path;
    out.push_back({.key = "project/" + path,
                   .projectPath = path,
                   .name = entry.name,
                   .path = path,
                   .status = "등록된 프로젝트",
                   .running = false,
                   .open = [weak, path] {
                     if (!weak) return;
                     weak->tasks_.spawn(
                         [](platform::WeakPtr<DevelopmentState> state, std::string target) -> awaitable<void> {
                           if (state) co_await state->openProjectPath(std::move(target));
                         }(weak, path));
                   }});
  }
  if (root_ && !openRegistered) {
    const std::string path = root_->string();
    out.push_back({.key = "workspace/" + path,
                   .projectPath = path,
                   .name = root_->filename().string(),
                   .path = path,
                   .status = "열린 작업 공간",
                   .running = false});
  }
  for (auto& item : extra) out.push_back(std::move(item));
  return out;
}

}  // namespace tarvik
