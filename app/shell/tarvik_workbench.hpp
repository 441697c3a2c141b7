#pragma once

#include "app/editor/close_disposition.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/projects/project_registry.hpp"
#include "app/shell/explorer_file_actions.hpp"
#include "app/shell/workbench_chat_panels.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/shell/workbench_updates.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/terminal/sessions/bottom_pane.hpp"
#include "app/source_control/change_badges.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik::views {
class TarvikCommandRegistry;
}

namespace tarvik::platform::webview {
class WebViewFactory;
}

namespace tarvik {

class AppExitRequest;
class BuilderSessionStore;
class ContractRegistry;
class DesktopNotifications;
class ExplorerLoads;
class ExplorerTree;
class ExplorerWatch;
class FileNameIndex;
class GitStatusService;
class GitWorkspaceController;
class SearchBloc;
class TarvikMonacoHistoryHandoff;
class WorkbenchCodePanel;
class WorkbenchCommands;
class WorkbenchRunPreview;
class WorkspaceSearch;
struct EditorGroup;
struct PreviewAnnotation;
struct PreviewScreenInfo;

/// The development environment of one open folder, or of none. The owner gives a new
/// workbench (under a new key) to every folder it opens; its state owns every service of
/// that folder from the moment it is made until the folder closes or the view goes away.
class TarvikWorkbench final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    boost::asio::any_io_executor executor{};
    /// Must outlive the workbench, as must `contracts` and `preferences`.
    platform::Clock* clock = nullptr;
    std::optional<std::filesystem::path> folder{};
    /// Source of the launcher, the diagnostics sink and the semantic-token sink.
    ContractRegistry* contracts = nullptr;
    platform::PreferencesStore* preferences = nullptr;
    TarvikShellMode initialMode = TarvikShellMode::code;
    /// Names of the managed agent conversations that count as running when closing.
    std::function<std::vector<std::string>()> managedSessionNames{};
    /// Whether local work is allowed now; unset means always.
    std::function<bool()> localWorkAllowed{};
    std::function<void()> openFolder{};
    /// Absent when the owner gives no close.
    std::function<void()> closeFolder{};
    /// Asks the platform to exit; the request comes back through `didRequestAppExit`.
    /// Unset, the quit command goes to `exitRequest`.
    std::function<void()> requestExit{};
    /// The platform's exit request (the window's close and the quit command); while the
    /// workbench is shown it answers it. Must outlive the workbench.
    AppExitRequest* exitRequest = nullptr;
    /// Closes the app's own features before quitting.
    std::function<awaitable<void>()> closeAppFeatures{};
    /// Whether the folder's repository is trusted; by default the trust store is asked.
    std::function<awaitable<bool>(std::filesystem::path)> isTrusted{};
    ExplorerFileActions::PickFiles pickFiles{};
    /// The updater's dialog and version label; empty until the updater fills them.
    WorkbenchUpdates updates{};
    /// Makes the live preview's web views (must outlive the workbench) and shows their
    /// pages; without a factory the preview region is a labelled placeholder.
    platform::webview::WebViewFactory* webViewFactory = nullptr;
    PreviewSurfaceBuilder previewSurface{};
    /// What the settings page shows beyond the workbench's own stores. `notifications`
    /// must outlive the workbench.
    DesktopNotifications* notifications = nullptr;
    engine::WidgetRef accountSettings{};
    engine::WidgetRef agentSettings{};
    engine::WidgetRef sandboxSettings{};
    engine::WidgetRef trustSettings{};
    /// The bottom pane's verification tab; empty without one.
    engine::WidgetRef verificationPane{};
    AboutSection::OpenAddress openAddress{};
    /// The application state's managed agent sessions; null while they do not exist.
    std::function<ManagedWorkspaceSessions*()> managedSessions{};
    /// Whether a managed conversation may start now; unset means never.
    std::function<bool()> managedStartAllowed{};
    /// Start a managed conversation from the chat area, or from the code panel with the
    /// current editor context.
    std::function<void()> startManagedFromChat{};
    std::function<void()> startManagedFromCodePanel{};
    /// The chat views; without them their places show a placeholder.
    WorkbenchChatPanels::ManagedChatBuilder managedChat{};
    WorkbenchChatPanels::BuilderChatBuilder builderChat{};
    /// The review page of a managed conversation, opened in the main window's task slot
    /// when a task slot is above the workbench; unset, the chat view shows it itself.
    WorkbenchChatPanels::ReviewPageBuilder managedReviewPage{};
    /// The registered project's name for the folder.
    std::function<std::optional<std::string>()> projectName{};
    /// The id of the folder's active builder session.
    std::function<std::optional<std::string>()> activeBuilderSessionId{};
    /// The registered projects in the registry's order, for the project menu and the
    /// folder's display name.
    std::vector<ProjectEntry> projects{};
    /// Switches to a project chosen in the project menu; unset, choosing does nothing.
    /// Adding a project goes to `openFolder`.
    std::function<void(std::string path)> pickProject{};
    /// Hears every change of the sidebar's collapsed flag.
    std::function<void(bool collapsed)> sidebarCollapsedChanged{};
    /// The workspace's builder sessions, listed in the chat sidebar; must outlive the
    /// workbench. Null: the sidebar lists no conversations.
    BuilderSessionStore* builderSessions = nullptr;
  };
  explicit TarvikWorkbench(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The one owner of a folder's services and of the pieces built over them: it makes them
/// in order, hands each the others it needs, feeds the visible workbench, and releases
/// everything when the view goes away. Holds no logic of the pieces themselves. Loop
/// thread only.
///
/// Work it starts checks after every wait that the state still lives and is mounted;
/// results that arrive later are dropped.
class TarvikWorkbenchState final : public engine::State<TarvikWorkbench> {
 public:
  TarvikWorkbenchState();
  ~TarvikWorkbenchState() override;

  void initState() override;
  void didUpdateWidget(const TarvikWorkbench& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  WorkbenchServices& services() { return *services_; }
  WorkbenchLayoutState& layout() { return *layout_; }
  ExplorerTree& explorerTree() { return *tree_; }
  ExplorerLoads& explorerLoads() { return *loads_; }
  WorkbenchCodePanel& codePanel() { return *codePanel_; }
  WorkbenchRunPreview& runPreview() { return *runPreview_; }
  /// The chat area, the code panel and the editor checks that guard agent edits.
  WorkbenchChatPanels& chatPanels() { return *chatPanels_; }
  const views::TarvikCommandRegistry& commands() const { return *commandRegistry_; }
  const ChangeBadges& changeBadges() const { return changeBadges_; }
  const std::optional<std::string>& gitBranch() const { return gitBranch_; }
  /// Made by the tree load; none before it.
  GitWorkspaceController* gitController() const { return gitController_.get(); }

  /// Starts a new tree load of the open folder (it makes the ignore rules, scanner,
  /// manual order, search and git services of the folder); the returned wait ends with it.
  awaitable<void> openWorkspaceTree();
  /// Reads git status and branch; only the newest read publishes. With `refreshWrites`
  /// and the source-control tab shown the git panel's data is read again too.
  awaitable<void> refreshGitStatus(bool refreshWrites = true);
  /// Selects the node; a file also opens in the editor.
  void onNodeSelected(const views::TarvikTreeNode& node);
  /// Shows the explorer finding names and, after the next frame, focuses the tree (or
  /// the find field while no tree is shown).
  void focusExplorer();
  /// Shows the code panel and opens `path` (a path key, or an absolute path inside the
  /// folder) at the 1-based line and column, preferring a tab already open; after the next
  /// frame the editor takes the focus. True when the editor took the location. A newer
  /// request makes an older one stale, as does `isCurrent` answering false.
  awaitable<bool> openAtLocation(std::string path, int line, int column, std::function<bool()> isCurrent = nullptr);
  /// `openAtLocation` without waiting for it; it ends with the workbench.
  void showLocation(std::string path, int line, int column, std::function<bool()> isCurrent = nullptr);
  /// Opens a problem's file at its position (see `openAtLocation`).
  awaitable<bool> openProblem(TarvikProblemEntryRef entry, std::function<bool()> isCurrent = nullptr);
  /// A problem row was activated: selects it in the problems list and opens it.
  void activateProblem(const TarvikProblemEntryRef& entry);

  static constexpr const char* kFeedbackSessionEnded =
      "이 세션은 끝나서 요청을 담을 수 없어요. 새 세션을 시작한 뒤 다시 담아 주세요.";
  static constexpr const char* kFeedbackChatUnavailable = "채팅을 열지 못해 요청을 담지 못했어요. 잠시 뒤 다시 담아 주세요.";
  /// Hands requests made on the preview to the folder's chat: its active managed
  /// conversation when it has one, else its active builder chat. None once the chat took
  /// them, else the reason it did not.
  std::optional<std::string> addFeedbackToChat(const std::filesystem::path& folder,
                                               const std::vector<PreviewAnnotation>& annotations,
                                               const PreviewScreenInfo& screen);

  /// Closes the folder (see `WorkbenchServices::closeWorkspace`), asking about unsaved
  /// documents and running sessions in the disposition dialog worded for `purpose`.
  awaitable<bool> closeWorkspace(WorkspaceScope::StopCallback stop, views::TarvikClosePurpose purpose,
                                 std::optional<std::string> targetProjectName = std::nullopt);
  awaitable<bool> closeWorkspace(WorkspaceScope::StopCallback stop, WorkspaceScope::AskDisposition ask);
  /// The platform's exit request: closes the folder for quitting, asking first.
  awaitable<AppExitResponse> didRequestAppExit();
  awaitable<AppExitResponse> didRequestAppExit(WorkspaceScope::AskDisposition ask);
  /// The main window's sidebar toggle: flips the collapsed sidebar, leaving the preview view.
  void toggleSidebar();
  /// The open folder's name for titles: its registered project's name, else the folder's
  /// own name; "새 작업" without a folder.
  std::string workspaceDisplayName() const;

  /// The disposition question shown over this view.
  WorkspaceScope::AskDisposition askDisposition(views::TarvikClosePurpose purpose,
                                                std::optional<std::string> targetProjectName = std::nullopt);

 private:
  static awaitable<void> readWorkspaceTree(platform::WeakPtr<TarvikWorkbenchState> weak, std::filesystem::path folder,
                                           std::uint64_t generation);
  static awaitable<void> refreshGit(platform::WeakPtr<TarvikWorkbenchState> weak, bool refreshWrites);
  static awaitable<bool> openLocation(platform::WeakPtr<TarvikWorkbenchState> weak, std::string path, int line,
                                      int column, std::function<bool()> isCurrent);
  /// Moves the keyboard to the editor once a frame shows `pathKey` as the active tab,
  /// trying for at most `frames` frames while `current` holds.
  static void focusEditorOn(platform::WeakPtr<TarvikWorkbenchState> weak, std::string pathKey,
                            std::function<bool()> current, int frames);
  static awaitable<void> closeDirtyTab(platform::WeakPtr<TarvikWorkbenchState> weak, std::string pathKey,
                                       std::string title);
  static awaitable<WorkspaceCloseDecision> askDispositionOver(platform::WeakPtr<TarvikWorkbenchState> weak,
                                                              WorkspaceClosePrompt prompt,
                                                              views::TarvikClosePurpose purpose,
                                                              std::optional<std::string> targetProjectName);
  bool alive() const { return !disposed_ && mounted(); }
  void rebuild();
  void attachServiceListeners();
  void replaceSearch(std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc);
  awaitable<void> closeSearch();
  void replaceGitController(std::unique_ptr<GitWorkspaceController> controller);
  bool findsNames() const;
  void ensureFileIndex();
  /// Watches the folders the tree shows, from the first tree on.
  void watchExplorerFolders();
  static awaitable<void> refreshTreeFromDisk(platform::WeakPtr<TarvikWorkbenchState> weak);
  void setExplorerMode(ExplorerFindMode mode);
  void onFindChanged(const std::string& text);
  bool localWorkAllowed() const;

  engine::WidgetRef explorerView();
  engine::WidgetRef codeSidebar();
  engine::WidgetRef chatSidebar();
  /// The project button with its menu; `inSidebar` makes the sidebar's larger copy.
  engine::WidgetRef topBarTitle(bool inSidebar);
  engine::WidgetRef topBar(const std::optional<std::string>& saveText);
  /// Selects a top-bar view, with the editor's preview tab handled while a session exists.
  void selectWorkspaceView(TarvikWorkspaceView view);
  /// Asks the main window to show `destination` (the apps list, the deployments).
  void navigate(RenewalDestination destination);
  engine::WidgetRef editorStack();
  engine::WidgetRef editorPage(const EditorGroup& group);
  TarvikBottomPane::Props bottomPaneProps();
  engine::WidgetRef settingsPage();
  /// The one live preview panel, or the placeholder without a web-view factory.
  engine::WidgetRef previewPanel();
  /// The preview's tab in a group that does not show it.
  engine::WidgetRef previewElsewhereNotice();
  void checkForUpdates();

  std::unique_ptr<WorkbenchLayoutState> layout_;
  std::unique_ptr<WorkbenchServices> services_;
  std::unique_ptr<TarvikMonacoHistoryHandoff> history_;
  std::unique_ptr<ExplorerLoads> loads_;
  std::unique_ptr<ExplorerTree> tree_;
  /// Made with the first tree; reads the tree again when the folders it shows change.
  std::unique_ptr<ExplorerWatch> explorerWatch_;
  std::unique_ptr<ExplorerFileActions> fileActions_;
  std::unique_ptr<WorkbenchCodePanel> codePanel_;
  std::unique_ptr<WorkbenchRunPreview> runPreview_;
  std::unique_ptr<WorkbenchChatPanels> chatPanels_;
  std::unique_ptr<WorkbenchCommands> commands_;
  std::unique_ptr<views::TarvikCommandRegistry> commandRegistry_;

  // Made by the latest tree load; shared with the reads and searches in flight.
  std::shared_ptr<WorkspaceSearch> search_;
  std::shared_ptr<SearchBloc> searchBloc_;
  std::shared_ptr<GitStatusService> gitStatusService_;
  std::unique_ptr<GitWorkspaceController> gitController_;
  platform::Subscription gitListener_;

  std::optional<GitStatus> gitStatus_;
  std::optional<std::string> gitBranch_;
  ChangeBadges changeBadges_;
  std::uint64_t gitGeneration_ = 0;
  std::shared_ptr<const FileNameIndex> fileIndex_;
  std::uint64_t fileIndexGeneration_ = 0;

  engine::FocusNode treeFocus_{"tarvik.navigation"};
  engine::FocusNode editorFocus_{"tarvik.editor.body"};
  engine::FocusNode findFocus_{"tarvik.explorer.find"};

  platform::Subscription layoutListener_;
  platform::Subscription treeListener_;
  platform::Subscription loadsListener_;
  platform::Subscription panelListener_;
  platform::Subscription sessionListener_;
  platform::Subscription registryListener_;
  platform::Subscription terminalsListener_;
  platform::Subscription problemsListener_;
  platform::Subscription diagnosticsListener_;
  platform::Subscription builderSessionsListener_;
  /// Path keys whose tab-close question is open.
  std::set<std::string> closingTabs_;
  std::uint64_t exitHandlerId_ = 0;
  bool disposed_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  // Last member: weak pointers are null before the state above is destroyed.
  platform::WeakPtrFactory<TarvikWorkbenchState> weak_{this};
};

}  // namespace tarvik
