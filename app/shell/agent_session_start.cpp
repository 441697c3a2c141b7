#include "app/shell/agent_session_start.hpp"

#include "app/shell/managed_workspace_sessions.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace tarvik {
namespace {

const char* const kStartRightsText = "권한을 다시 확인해 주세요.";
const char* const kStartWorkspaceChangedText = "작업 공간이 바뀌었습니다. 선택 코드를 다시 읽어 주세요.";
const char* const kStartSwitchFirstText = "프로젝트 전환을 마친 뒤 다시 시작해 주세요.";
const char* const kStartRightsAfterSwitchText = "현재 작업 공간 권한을 다시 확인해 주세요.";
const char* const kStartEditorNeededText = "편집기를 준비해 주세요.";

/// The canonical root of a folder, or the path itself when it cannot be resolved.
std::string sessionStartRootOf(const std::string& path) {
  try {
    return ManagedWorkspaceSessions::canonicalRoot(path);
  } catch (const std::filesystem::filesystem_error&) {
    return path;
  }
}

}  // namespace

AgentSessionStart::AgentSessionStart(Host host) : host_(std::move(host)) {}

bool AgentSessionStart::localAllowedNow() const {
  return (!host_.mounted || host_.mounted()) && host_.localWorkAllowed && host_.localWorkAllowed();
}

bool AgentSessionStart::sameProject(const std::string& a, const std::string& b) const {
  if (host_.sameProjectPath) return host_.sameProjectPath(a, b);
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::optional<ManagedAgentHost::ProviderKey> AgentSessionStart::preselectedProvider(
    const std::map<ManagedAgentHost::ProviderKey, AgentProvider>& providers,
    const std::optional<ManagedAgentHost::ProviderKey>& chosen,
    const std::optional<ManagedAgentHost::ProviderKey>& avoid) {
  if (!avoid) return chosen;
  for (const auto& [key, provider] : providers) {
    if (key != *avoid) return key;
  }
  return std::nullopt;
}

// ---- a new session -----------------------------------------------------------------------

awaitable<void> AgentSessionStart::newSession(bool withEditorContext, std::string initialPrompt,
                                              std::optional<ManagedAgentHost::ProviderKey> avoidProvider) {
  if (startingSession_ || !localAllowedNow()) co_return;
  if (!host_.openFolder || !host_.openFolder()) {
    if (host_.openAddProjectDialog) host_.openAddProjectDialog();
    co_return;
  }
  if (!host_.workbenchMounted || !host_.workbenchMounted()) co_return;
  startingSession_ = true;
  std::exception_ptr failure;
  try {
    co_await prepareAndShow(withEditorContext, std::move(initialPrompt), std::move(avoidProvider));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && host_.workbenchMounted && host_.workbenchMounted() && host_.showMessage) {
    try {
      co_await host_.showMessage(kPrepareFailedTitle, kPrepareFailedText);
    } catch (...) {
      startingSession_ = false;
      throw;
    }
  }
  startingSession_ = false;
}

awaitable<void> AgentSessionStart::prepareAndShow(bool withEditorContext, std::string initialPrompt,
                                                  std::optional<ManagedAgentHost::ProviderKey> avoidProvider) {
  const auto folderAtStart = host_.openFolder();
  std::optional<ManagedEditorContext> editorContext;
  if (withEditorContext) editorContext = co_await host_.captureEditorContext();
  // The host is let go (`detach`) when the window goes; nothing is left to start then.
  if (!host_.managedSessions) co_return;
  auto& sessions = host_.managedSessions();
  co_await sessions.refresh();
  if (!localAllowedNow() || !host_.workbenchMounted || !host_.workbenchMounted()) co_return;

  ManagedNewSessionRequest request;
  request.projects = host_.projects ? host_.projects() : std::vector<std::pair<std::string, std::string>>{};
  const auto open = host_.openFolder();
  if (open) {
    const bool registered = std::any_of(request.projects.begin(), request.projects.end(),
                                        [&](const auto& p) { return p.first == *open; });
    if (!registered) request.projects.emplace_back(*open, std::filesystem::path(*open).filename().string());
    request.selectedProject = *open;
  }
  request.providers = sessions.host().providers();
  request.preselectedProvider =
      preselectedProvider(request.providers, sessions.host().chosenProvider(), avoidProvider);
  request.accountName = host_.accountName ? host_.accountName() : std::string();
  request.gitBranch = host_.gitBranch ? host_.gitBranch() : std::nullopt;
  request.editorContext = editorContext;
  request.initialPrompt = std::move(initialPrompt);
  request.submit = [this, withEditorContext, folderAtStart](ManagedSessionDraft draft,
                                                            ManagedNewSessionDialogHandle& dialog) {
    return submit(std::move(draft), dialog, withEditorContext, folderAtStart);
  };
  co_await host_.showNewSessionDialog(std::move(request));
}

awaitable<void> AgentSessionStart::submit(ManagedSessionDraft draft, ManagedNewSessionDialogHandle& dialog,
                                          bool withEditorContext, std::optional<std::string> folderAtStart) {
  if (!localAllowedNow()) throw platform::StateError(kStartRightsText);
  auto open = host_.openFolder();
  if (draft.editorContext) {
    // The selection belongs to the folder the flow began in; another folder would get it.
    if (!folderAtStart || !sameProject(draft.project, *folderAtStart) || !open || *open != *folderAtStart) {
      throw platform::StateError(kStartWorkspaceChangedText);
    }
  }
  if (!open || *open != draft.project) {
    const auto mode = withEditorContext ? TarvikShellMode::code : TarvikShellMode::chat;
    if (!co_await host_.selectProject(draft.project, mode)) throw platform::StateError(kStartSwitchFirstText);
  }
  if (host_.settleWorkbench) co_await host_.settleWorkbench();
  if (!localAllowedNow()) throw platform::StateError(kStartRightsAfterSwitchText);
  if (draft.editorContext) {
    if (!host_.workbenchMounted || !host_.workbenchMounted()) throw platform::StateError(kStartEditorNeededText);
    co_await host_.validateEditorContext(*draft.editorContext);
  }
  // An untrusted project would take the session and then refuse its first request,
  // leaving a failed card behind; it is refused here, before a session exists.
  if (auto isTrusted = host_.isTrusted) {
    if (!co_await isTrusted(draft.project)) throw platform::StateError(kUntrustedText);
    if (!localAllowedNow()) throw platform::StateError(kStartRightsAfterSwitchText);
  }
  auto& sessions = host_.managedSessions();
  auto conversation = co_await sessions.start(draft.editorContext, draft.project, draft.prompt,
                                              draft.provider, draft.fileApproval);
  if (dialog.mounted()) dialog.close();
  co_await openManagedSession(std::move(conversation), withEditorContext);
}

// ---- bringing sessions to the front ------------------------------------------------------

awaitable<void> AgentSessionStart::openManagedSession(std::shared_ptr<const ManagedAgentConversation> conversation,
                                                      bool codePanel) {
  const auto mode = codePanel ? TarvikShellMode::code : TarvikShellMode::chat;
  const auto open = host_.openFolder ? host_.openFolder() : std::nullopt;
  if (!open || sessionStartRootOf(*open) != conversation->project) {
    if (!co_await host_.selectProject(conversation->project, mode)) co_return;
  }
  if (auto* sessions = host_.existingSessions ? host_.existingSessions() : nullptr) sessions->select(conversation->id);
  if (host_.workbenchMounted && host_.workbenchMounted() && host_.showWorkbench) {
    host_.showWorkbench(mode, codePanel, true);
  }
}

awaitable<void> AgentSessionStart::openBuilderSession(std::string projectPath, std::string sessionId) {
  const auto open = host_.openFolder ? host_.openFolder() : std::nullopt;
  if (!open || *open != projectPath) {
    if (!co_await host_.selectProject(projectPath, TarvikShellMode::chat)) co_return;
  }
  if (host_.activateBuilderSession) host_.activateBuilderSession(projectPath, sessionId);
  if (auto* sessions = host_.existingSessions ? host_.existingSessions() : nullptr) sessions->showBuilder(projectPath);
  if (host_.workbenchMounted && host_.workbenchMounted() && host_.showWorkbench) {
    host_.showWorkbench(TarvikShellMode::chat, false, false);
  }
}

}  // namespace tarvik
