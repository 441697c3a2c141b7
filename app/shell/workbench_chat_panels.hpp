#pragma once

#include "app/agent/managed_agent_host.hpp"
#include "app/editor/editor_layout.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/shell/workbench_layout.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

class DocumentBufferRegistry;
class EditorSessionBloc;
class FileWorkspaceGate;
class ManagedAgentFileBridge;
class ManagedWorkspaceSessions;
class RenewalTaskController;

/// Told the ids of the proposals a review page shows, whenever that set changes.
using ManagedReviewPresented = std::function<void(const std::set<std::string>&)>;

/// Everything the managed chat view of one conversation is given.
struct ManagedChatViewInputs {
  /// The same key for the conversation wherever it shows, so the view keeps its state when
  /// it moves between the chat area and the code panel.
  engine::Key key{};
  ManagedAgentHost* host = nullptr;
  std::shared_ptr<const ManagedAgentConversation> conversation{};
  /// May be null (no file request yet).
  ManagedAgentFileBridge* bridge = nullptr;
  std::function<void()> start{};
  std::function<void(std::string sessionId)> select{};
  std::function<void()> showBuilder{};
  /// Present only when the main window's task slot and a file bridge exist: opens the
  /// conversation's review page there, which reports what it shows to the given callback.
  std::function<void(ManagedReviewPresented)> review{};
  bool codePanel = false;
  bool active = false;
  /// Changes whenever the editor's layout or active tab changes; none without an editor.
  std::optional<EditorLayout> editorSelectionKey{};
  std::function<awaitable<std::optional<ManagedEditorContext>>()> captureEditorContext{};
  std::function<awaitable<void>(ManagedEditorContext)> validateEditorContext{};
};

/// The review page of a conversation's proposed files, as the main window's task slot
/// shows it.
struct ManagedReviewPageInputs {
  std::string conversationId;
  /// Session title " · " provider label "가 바꾸려는 파일 " count "개".
  std::string title;
  /// Looked up at every build: none once the conversation or its bridge is gone.
  ManagedAgentFileBridge* bridge = nullptr;
  ManagedReviewPresented onPresented;
  /// Closes the task slot and shows the workbench again.
  std::function<void()> onClose;
};

/// What the chat area and the code panel show.
enum class ChatAreaContent { noProject, builderChat, managedChat, nothing };
enum class ChatSidePanelContent { nothing, managedChat, startCard };

/// The workbench's two places for conversation with an AI (the chat area and the code
/// panel), and the three checks that protect the editor's state from agent edits:
/// capturing the selected code as the agent's editor context, validating a sent context
/// again, and refusing agent edits while open documents hold unsaved changes. Holds no
/// service: the host hands in getters for the folder's editor, the sessions and the
/// views of the chat subsystem. Loop thread only.
class WorkbenchChatPanels {
 public:
  using ManagedChatBuilder = std::function<engine::WidgetRef(ManagedChatViewInputs)>;
  using ReviewPageBuilder = std::function<engine::WidgetRef(ManagedReviewPageInputs)>;
  /// The builder chat of the folder; `mayApply` tells whether edits may be applied now.
  using BuilderChatBuilder =
      std::function<engine::WidgetRef(const std::filesystem::path& folder, std::function<bool()> mayApply)>;
  using GateSource = std::function<awaitable<FileWorkspaceGate*>(std::string canonicalRoot)>;

  struct Options {
    std::optional<std::filesystem::path> folder{};
    /// The layout state gives the shell mode, the right panels and the full preview.
    WorkbenchLayoutState* layout = nullptr;
    std::function<bool()> mounted{};
    /// The managed sessions, null while they do not exist.
    std::function<ManagedWorkspaceSessions*()> sessions{};
    /// True while the view is mounted, local work is allowed and no managed agent writes.
    std::function<bool()> managedStartAllowed{};
    std::function<void()> startFromChatArea{};
    /// Starts a conversation with the current editor context.
    std::function<void()> startFromCodePanel{};
    std::function<void()> addProject{};
    std::function<EditorSessionBloc*()> editorSession{};
    std::function<DocumentBufferRegistry*()> registry{};
    /// Hands the editors' pending input for a path to its document; none: nothing pends.
    std::function<awaitable<void>(std::string pathKey)> flushEditorInput{};
    /// The folder's edit gate; by default the process-wide gate of the root.
    GateSource gateForRoot{};
    /// The chat subsystem's views; without them their places show a placeholder.
    ManagedChatBuilder managedChat{};
    BuilderChatBuilder builderChat{};
    /// The main window's task slot, null without one; the review page opens there.
    std::function<RenewalTaskController*()> taskSlot{};
    ReviewPageBuilder reviewPage{};
    /// Asks the main window's shell for a destination.
    std::function<void(RenewalDestination)> navigate{};
    /// The registered project's name for the folder, else none.
    std::function<std::optional<std::string>()> projectName{};
    /// The id of the folder's active builder session; the builder chat is keyed by it, so
    /// another session gets a view of its own.
    std::function<std::optional<std::string>()> activeBuilderSessionId{};
  };

  explicit WorkbenchChatPanels(Options options);
  ~WorkbenchChatPanels();

  /// Another folder under the same workbench.
  void setFolder(std::optional<std::filesystem::path> folder) { options_.folder = std::move(folder); }

  ChatAreaContent chatAreaContent() const;
  ChatSidePanelContent chatSidePanelContent() const;
  /// The chat area (`chatAreaContent`) and the code panel (`chatSidePanelContent`).
  engine::WidgetRef chatArea();
  engine::WidgetRef chatSidePanel();
  /// The inputs of a conversation's managed chat view in one of the two places.
  ManagedChatViewInputs managedChatInputs(std::shared_ptr<const ManagedAgentConversation> conversation,
                                          bool codePanel);
  /// Whether the start card's button is enabled.
  bool canStartFromCodePanel() const;
  /// The builder chat's apply test: false while unmounted or while a document is dirty.
  bool builderMayApply() const;

  /// The selected code of the active file tab as an editor context; none when the active
  /// tab is not a file. `StateError` with the reason when the editor, the file on disk or
  /// the selection is not what it was when the capture began.
  awaitable<std::optional<ManagedEditorContext>> captureManagedEditorContext();
  /// Completes when the editor still shows exactly `context`.
  awaitable<void> validateManagedEditorContext(ManagedEditorContext context);
  /// Completes when no open document holds unsaved changes or awaits an outside-change
  /// decision; every open document counts, not only the paths of the edit.
  awaitable<void> requireManagedEditable();

  /// The view key of a conversation, made on first use and kept.
  engine::Key chatViewKey(const std::string& conversationId);

 private:
  struct CaptureBasis;
  std::shared_ptr<const ManagedAgentConversation> selectedConversation() const;
  bool stillCurrent(const CaptureBasis& basis) const;
  std::string workspaceDisplayName() const;
  engine::WidgetRef placeholder(const std::string& key, const std::string& label) const;
  void openReview(const ManagedAgentConversation& conversation, ManagedAgentFileBridge& bridge,
                  RenewalTaskController& slot, ManagedReviewPresented presented);

  Options options_;
  std::map<std::string, engine::GlobalKey> viewKeys_;
  /// The editor checks are awaited by callers that outlive the workbench.
  platform::WeakPtrFactory<WorkbenchChatPanels> weak_{this};
};

}  // namespace tarvik
