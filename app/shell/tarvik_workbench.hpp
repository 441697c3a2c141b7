#pragma once

#include "app/editor/close_disposition.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/projects/project_registry.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/shell/explorer_file_actions.hpp"
#include "app/shell/workbench_chat_panels.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workbench_model.hpp"
#include "app/shell/workbench_props.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/shell/workbench_updates.hpp"
#include "app/source_control/change_badges.hpp"
#include "app/terminal/sessions/bottom_pane.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"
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
  using Props = WorkbenchProps;
  explicit TarvikWorkbench(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Shows the workbench's model (built when the view is first mounted, released when it
/// goes away) and keeps only what a view holds: focus, the dialogs it shows over itself,
/// and the open-at-location requests that end in a frame. Loop thread only.
///
/// Work it starts checks after every wait that the state still lives and is mounted;
/// results that arrive later are dropped.
class TarvikWorkbenchState final : public engine::State<TarvikWorkbench>, private WorkbenchModel::View {
 public:
  TarvikWorkbenchState();
  ~TarvikWorkbenchState() override;

  void initState() override;
  void didUpdateWidget(const TarvikWorkbench& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  WorkbenchModel& model() { return *model_; }
  WorkbenchServices& services() { return model_->services(); }
  WorkbenchLayoutState& layout() { return model_->layout(); }
  ExplorerTree& explorerTree() { return model_->explorerTree(); }
  ExplorerLoads& explorerLoads() { return model_->explorerLoads(); }
  WorkbenchCodePanel& codePanel() { return model_->codePanel(); }
  WorkbenchRunPreview& runPreview() { return model_->runPreview(); }
  /// The chat area, the code panel and the editor checks that guard agent edits.
  WorkbenchChatPanels& chatPanels() { return model_->chatPanels(); }
  const views::TarvikCommandRegistry& commands() const { return *model_->commandRegistry(); }
  const ChangeBadges& changeBadges() const { return model_->changeBadges(); }
  const std::optional<std::string>& gitBranch() const { return model_->gitBranch(); }
  /// Made by the tree load; none before it.
  GitWorkspaceController* gitController() const { return model_->gitController(); }

  /// See `WorkbenchModel::openWorkspaceTree`.
  awaitable<void> openWorkspaceTree();
  /// See `WorkbenchModel::refreshGitStatus`.
  awaitable<void> refreshGitStatus(bool refreshWrites = true);
  /// Selects the node; a file also opens in the editor.
  void onNodeSelected(const views::TarvikTreeNode& node);
  /// Shows the explorer finding names and, after the next frame, focuses the tree (or
  /// the find field while no tree is shown).
  void focusExplorer() override;
  /// Shows the code panel and opens `path` (a path key, or an absolute path inside the
  /// folder) at the 1-based line and column, preferring a tab already open; after the next
  /// frame the editor takes the focus. True when the editor took the location. A newer
  /// request makes an older one stale, as does `isCurrent` answering false.
  awaitable<bool> openAtLocation(std::string path, int line, int column, std::function<bool()> isCurrent = nullptr);
  /// `openAtLocation` without waiting for it; it ends with the workbench.
  void showLocation(std::string path, int line, int column, std::function<bool()> isCurrent = nullptr);
  /// Opens a problem's file at its position (see `openAtLocation`).
  awaitable<bool> openProblem(TarvikProblemEntryRef entry, std::function<bool()> isCurrent = nullptr) override;
  /// A problem row was activated: selects it in the problems list and opens it.
  void activateProblem(const TarvikProblemEntryRef& entry);

  static constexpr const char* kFeedbackSessionEnded = WorkbenchModel::kFeedbackSessionEnded;
  static constexpr const char* kFeedbackChatUnavailable = WorkbenchModel::kFeedbackChatUnavailable;
  /// See `WorkbenchModel::addFeedbackToChat`.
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
  // WorkbenchModel::View
  const WorkbenchProps& props() const override;
  bool shown() const override;
  void modelChanged() override;
  void revealLocation(std::string path, int line, int column) override;
  void checkForUpdates() override;
  void navigate(RenewalDestination destination) override;
  void askCloseDirtyTab(const std::string& pathKey, const std::string& title) override;
  void copyText(std::string text) override;
  RenewalTaskController* taskSlot() override;
  engine::WidgetRef managedChat(ManagedChatViewInputs in) override;
  engine::WidgetRef builderChat(const std::filesystem::path& folder, std::function<bool()> mayApply) override;
  engine::WidgetRef reviewPage(ManagedReviewPageInputs in) override;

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
  void setExplorerMode(ExplorerFindMode mode);

  engine::WidgetRef explorerView();
  engine::WidgetRef codeSidebar();
  engine::WidgetRef chatSidebar();
  /// The project button with its menu; `inSidebar` makes the sidebar's larger copy.
  engine::WidgetRef topBarTitle(bool inSidebar);
  engine::WidgetRef topBar(const std::optional<std::string>& saveText);
  /// Selects a top-bar view, with the editor's preview tab handled while a session exists.
  void selectWorkspaceView(TarvikWorkspaceView view);
  engine::WidgetRef editorStack();
  engine::WidgetRef editorPage(const EditorGroup& group);
  TarvikBottomPane::Props bottomPaneProps();
  engine::WidgetRef settingsPage();
  /// The one live preview panel, or the placeholder without a web-view factory.
  engine::WidgetRef previewPanel();
  /// The preview's tab in a group that does not show it.
  engine::WidgetRef previewElsewhereNotice();

  std::unique_ptr<WorkbenchModel> model_;

  // After the model, which points at them: the focus nodes go first.
  engine::FocusNode treeFocus_{"tarvik.navigation"};
  engine::FocusNode editorFocus_{"tarvik.editor.body"};
  engine::FocusNode findFocus_{"tarvik.explorer.find"};

  /// Path keys whose tab-close question is open.
  std::set<std::string> closingTabs_;
  std::uint64_t exitHandlerId_ = 0;
  bool disposed_ = false;
  // Last member: weak pointers are null before the state above is destroyed.
  platform::WeakPtrFactory<TarvikWorkbenchState> weak_{this};
};

}  // namespace tarvik
