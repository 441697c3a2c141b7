#pragma once

#include "app/agent/managed_agent_host.hpp"
#include "app/agent/views/managed_new_session_dialog.hpp"
#include "app/shell/workbench_layout.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

class ManagedWorkspaceSessions;

/// The shown new-session dialog, as its submit action sees it.
class ManagedNewSessionDialogHandle {
 public:
  virtual ~ManagedNewSessionDialogHandle() = default;
  virtual bool mounted() const = 0;
  virtual void close() = 0;
};

/// The inputs of the new-session dialog.
struct ManagedNewSessionRequest {
  /// Path → display name, in registry order (the open folder added when unregistered).
  std::vector<std::pair<std::string, std::string>> projects;
  std::string selectedProject;
  std::map<ManagedAgentHost::ProviderKey, AgentProvider> providers;
  std::optional<ManagedAgentHost::ProviderKey> preselectedProvider;
  std::string accountName;
  std::optional<std::string> gitBranch;
  std::optional<ManagedEditorContext> editorContext;
  std::string initialPrompt;
  /// A failure is for the dialog to show; it stays open. On success the dialog is closed
  /// through the handle (when still mounted).
  std::function<awaitable<void>(ManagedSessionDraft, ManagedNewSessionDialogHandle&)> submit;
};

/// Starts new managed agent sessions from the main window and brings existing managed and
/// builder sessions to the front, switching the open folder first where needed: a session
/// always works in the folder the workbench shows. Every step after a wait checks again
/// that the view, the rights and the folder are what it needs. Loop thread only.
class AgentSessionStart {
 public:
  /// What the application state and its mounted workbench provide.
  struct Host {
    /// The application state's view is mounted.
    std::function<bool()> mounted{};
    std::function<bool()> localWorkAllowed{};
    /// The open folder's path, none without one.
    std::function<std::optional<std::string>()> openFolder{};
    /// A workbench is mounted.
    std::function<bool()> workbenchMounted{};
    /// Opens the workbench's add-project dialog.
    std::function<void()> openAddProjectDialog{};
    /// The workbench's editor-context capture and validation.
    std::function<awaitable<std::optional<ManagedEditorContext>>()> captureEditorContext{};
    std::function<awaitable<void>(ManagedEditorContext)> validateEditorContext{};
    /// The managed sessions, created on first use; `existingSessions` never creates them.
    std::function<ManagedWorkspaceSessions&()> managedSessions{};
    std::function<ManagedWorkspaceSessions*()> existingSessions{};
    /// Registered projects: path → display name, in registry order.
    std::function<std::vector<std::pair<std::string, std::string>>()> projects{};
    std::function<std::string()> accountName{};
    std::function<std::optional<std::string>()> gitBranch{};
    /// Shows the new-session dialog over the workbench; completes when it closed.
    std::function<awaitable<void>(ManagedNewSessionRequest)> showNewSessionDialog{};
    /// Shows a message dialog with one primary "확인" button; completes when it closed.
    std::function<awaitable<void>(std::string title, std::string text)> showMessage{};
    /// Switches the open folder (asking about unsaved work); false when refused or cancelled.
    std::function<awaitable<bool>(std::string root, TarvikShellMode mode)> selectProject{};
    /// Waits for the end of the current frame, then for the workbench's folder opening.
    std::function<awaitable<void>()> settleWorkbench{};
    /// Rebuilds the workbench in `mode` (with the code mode's chat panel open when
    /// `openChatPanel`) and shows it; a null mode only rebuilds.
    std::function<void(TarvikShellMode mode, bool openChatPanel, bool navigate)> showWorkbench{};
    /// Makes the builder session the project's active one.
    std::function<void(std::string projectPath, std::string sessionId)> activateBuilderSession{};
    /// Whether the project's repository is trusted; managed sessions work only there. None
    /// leaves the check to the session's first request.
    std::function<awaitable<bool>(std::string project)> isTrusted{};
    /// Whether two paths name the same project; by default they are equal as paths.
    std::function<bool(const std::string&, const std::string&)> sameProjectPath{};
  };

  static constexpr const char* kPrepareFailedTitle = "세션을 준비하지 못했어요";
  static constexpr const char* kPrepareFailedText = "현재 작업 공간 권한을 확인한 뒤 다시 시도해 주세요.";
  /// The project's repository is not trusted: said before any session exists, with where
  /// to change that.
  static constexpr const char* kUntrustedText =
      "신뢰한 프로젝트에서 세션을 시작해 주세요. 설정 › 저장소 신뢰에서 이 프로젝트의 저장소를 «신뢰하기»로 바꿀 수 있어요.";

  explicit AgentSessionStart(Host host);

  /// Prepares and shows the new-session dialog; does nothing while one is being prepared
  /// or shown, or while local work is refused; opens the add-project dialog without a folder.
  awaitable<void> newSession(bool withEditorContext = false, std::string initialPrompt = {},
                             std::optional<ManagedAgentHost::ProviderKey> avoidProvider = std::nullopt);
  /// Shows the conversation in the workbench, switching to its project first.
  awaitable<void> openManagedSession(std::shared_ptr<const ManagedAgentConversation> conversation,
                                     bool codePanel = false);
  /// Shows the builder session in the workbench, switching to its project first.
  awaitable<void> openBuilderSession(std::string projectPath, std::string sessionId);

  bool startingSession() const { return startingSession_; }
  /// Forgets the host when its owner goes: a flow still running finds nothing to act on.
  void detach() { host_ = Host{}; }

  /// The provider to preselect: the current choice, or with one to avoid the first other.
  static std::optional<ManagedAgentHost::ProviderKey> preselectedProvider(
      const std::map<ManagedAgentHost::ProviderKey, AgentProvider>& providers,
      const std::optional<ManagedAgentHost::ProviderKey>& chosen,
      const std::optional<ManagedAgentHost::ProviderKey>& avoid);

 private:
  awaitable<void> prepareAndShow(bool withEditorContext, std::string initialPrompt,
                                 std::optional<ManagedAgentHost::ProviderKey> avoidProvider);
  awaitable<void> submit(ManagedSessionDraft draft, ManagedNewSessionDialogHandle& dialog, bool withEditorContext,
                         std::optional<std::string> folderAtStart);
  bool localAllowedNow() const;
  bool sameProject(const std::string& a, const std::string& b) const;

  Host host_;
  bool startingSession_ = false;
};

}  // namespace tarvik
