#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/app_exit_request.hpp"

#include "app/shell/desktop_about_section.hpp"
#include "app/shell/editor_stack_feed.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/explorer_watch.hpp"
#include "app/shell/launch_folder.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/preview_feedback_bridge.hpp"
#include "app/shell/shell_sidebar.hpp"
#include "app/shell/shell_top_bar.hpp"
#include "app/shell/shell_commands.hpp"
#include "app/shell/workbench_code_panel.hpp"
#include "app/shell/workbench_commands.hpp"
#include "app/shell/workbench_run_preview.hpp"
#include "app/shell/workbench_view.hpp"

#include "app/agent/managed_agent_host.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_groups_view.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/editor_stack_page.hpp"
#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/file_uri.hpp"
#include "app/language/tarvik_diagnostics_sink.hpp"
#include "app/language/tarvik_language_id.hpp"
#include "app/language/tarvik_semantic_token_sink.hpp"
#include "app/language/tarvik_syntax_scheme.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/search/explorer_view.hpp"
#include "app/design/components/components/control/button.hpp"
#include "engine/widgets/listener.hpp"
#include "app/search/file_name_filter.hpp"
#include "app/search/navigation_pane.hpp"
#include "app/search/search_bloc.hpp"
#include "app/search/tree_order_store.hpp"
#include "app/settings/preview_settings_store.hpp"
#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/terminal_shell_profile.hpp"
#include "app/settings/views/settings_page.hpp"
#include "app/run/preview/editor_preview_tab.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_workspace_service.hpp"
#include "app/source_control/tarvik_git_write_notice.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_status_service.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "app/workspace/workspace_search.hpp"

#include "app/design/components/menu/menubar.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

/// The desktop opener as the git notice's "open the remote" wants it: a failure to open
/// is thrown, so that the notice shows it.
awaitable<void> openOrFail(AboutSection::OpenAddress open, std::string address) {
  if (!co_await open(std::move(address))) throw platform::StateError("OPEN_FAILED", "the address was not opened");
}

constexpr std::string_view kHostLogger = "tarvik.workspace";

engine::Color hostColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

/// A region whose own view comes later: its name on the region's surface.
engine::WidgetRef hostPlaceholder(const std::string& key, std::string label, CoreColorToken fill) {
  return engine::Builder({.builder = [key, label = std::move(label), fill](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox(
        {.key = engine::ValueKey(key),
         .color = hostColor(context, fill),
         .child = engine::Center({.child = engine::Text(
                                      {.text = label,
                                       .style = engine::TextStyle{.color = hostColor(context, CoreColorToken::onSurfaceVariant),
                                                                  .fontSize = 13}})})});
  }});
}

awaitable<std::vector<std::string>> hostSearchableFiles(std::shared_ptr<WorkspaceScanner> scanner,
                                                        std::shared_ptr<IgnoreMatcher> matcher) {
  auto files = co_await searchableFiles(std::move(scanner), std::move(matcher));
  co_return files;
}

awaitable<void> hostCloseSearch(std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc) {
  // The search lives until its bloc has closed over it.
  co_await bloc->close();
  (void)search;
}

awaitable<void> hostOpenTree(platform::WeakPtr<TarvikWorkbenchState> weak) {
  if (weak) co_await weak->openWorkspaceTree();
}

awaitable<void> hostRefreshGit(platform::WeakPtr<TarvikWorkbenchState> weak, bool refreshWrites) {
  if (weak) co_await weak->refreshGitStatus(refreshWrites);
}

awaitable<void> hostCloseSearchStep(platform::WeakPtr<TarvikWorkbenchState> weak,
                                    std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc) {
  if (weak) weak->codePanel().setSearchBloc(nullptr);
  if (bloc) co_await hostCloseSearch(std::move(search), std::move(bloc));
}

awaitable<HumanWriteResult> hostSave(platform::WeakPtr<TarvikWorkbenchState> weak, std::string pathKey) {
  if (!weak) co_return HumanWriteFailed{HumanWriteRefusal::invalidPath, WorkbenchServices::kNoWorkspaceMessage};
  HumanWriteResult result = co_await weak->services().save(std::move(pathKey));
  co_return result;
}

awaitable<AppExitResponse> hostExitRequested(platform::WeakPtr<TarvikWorkbenchState> weak) {
  if (!weak) co_return AppExitResponse::exit;
  const AppExitResponse response = co_await weak->didRequestAppExit();
  co_return response;
}

/// The folder's path made absolute and normalised, without a trailing separator.
std::string hostNormalisedPath(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool hostBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

std::unique_ptr<engine::StateBase> TarvikWorkbench::createState() const {
  return std::make_unique<TarvikWorkbenchState>();
}

TarvikWorkbenchState::TarvikWorkbenchState() = default;
TarvikWorkbenchState::~TarvikWorkbenchState() = default;

void TarvikWorkbenchState::initState() {
  const auto& p = widget().props;
  if (!p.clock) throw platform::ArgumentError("clock", "is required");
  if (!p.contracts) throw platform::ArgumentError("contracts", "is required");
  if (!p.preferences) throw platform::ArgumentError("preferences", "is required");
  auto weak = weak_.weak();
  tasks_ = std::make_unique<platform::TaskSet>(p.executor, std::string(kHostLogger));

  layout_ = std::make_unique<WorkbenchLayoutState>(
      p.initialMode,
      [weak](bool collapsed) {
        if (weak && weak->widget().props.sidebarCollapsedChanged) weak->widget().props.sidebarCollapsedChanged(collapsed);
      },
      [weak] {
        if (weak && weak->runPreview_) weak->runPreview_->openPreview();
      });
  layoutListener_ = layout_->addListener([weak] {
    if (weak) weak->rebuild();
  });

  services_ = std::make_unique<WorkbenchServices>(WorkbenchServices::Options{
      .executor = p.executor,
      .clock = p.clock,
      .folder = p.folder,
      .contracts = p.contracts,
      .preferences = p.preferences,
      .managedSessionNames = p.managedSessionNames,
      .detectRunTargets =
          [weak] {
            if (weak && weak->runPreview_) weak->tasks_->spawn(weak->runPreview_->refreshRunTargets());
          },
      .refreshGitStatus =
          [weak] {
            if (weak) weak->tasks_->spawn(hostRefreshGit(weak, true));
          },
      .closeAppFeatures = p.closeAppFeatures,
      .changed =
          [weak] {
            if (!weak) return;
            weak->attachServiceListeners();
            weak->rebuild();
          },
      .cancelSearches =
          [weak] {
            if (!weak) return hostCloseSearchStep(weak, nullptr, nullptr);
            return hostCloseSearchStep(weak, weak->search_, weak->searchBloc_);
          },
      .openProblem =
          [weak](TarvikProblemEntryRef entry, std::function<bool()> isCurrent) {
            if (!weak) return openLocation(weak, {}, 1, 1, nullptr);
            return weak->openProblem(std::move(entry), std::move(isCurrent));
          },
  });
  history_ = std::make_unique<TarvikMonacoHistoryHandoff>(p.executor, *p.clock);

  loads_ = std::make_unique<ExplorerLoads>(p.executor, *p.clock);
  tree_ = std::make_unique<ExplorerTree>(ExplorerTree::Options{.loads = loads_.get(), .rebuilt = [weak] {
    if (!weak) return;
    if (weak->services_) weak->tasks_->spawn(hostRefreshGit(weak, true));
    if (weak->findsNames()) weak->ensureFileIndex();
  }});
  treeListener_ = tree_->addListener([weak] {
    if (!weak) return;
    weak->watchExplorerFolders();
    weak->rebuild();
  });
  loadsListener_ = loads_->addListener([weak] {
    if (weak) weak->rebuild();
  });
  auto* services = services_.get();
  fileActions_ = std::make_unique<ExplorerFileActions>(ExplorerFileActions::Options{
      .folder = p.folder,
      .tree = tree_.get(),
      .loads = loads_.get(),
      .writer = [services] { return services->writer(); },
      .session = [services] { return services->session(); },
      .registry = [services] { return services->registry(); },
      .history = history_.get(),
      .pickFiles = p.pickFiles,
  });

  codePanel_ = std::make_unique<WorkbenchCodePanel>(WorkbenchCodePanel::Options{
      .executor = p.executor,
      .folder = p.folder,
      .session = [services] { return services->session(); },
      .registry = [services] { return services->registry(); },
      .save = [services](std::string pathKey) { return services->save(std::move(pathKey)); },
      .refreshGitStatus =
          [weak] {
            if (weak) weak->tasks_->spawn(hostRefreshGit(weak, true));
          },
      .mounted = [weak] { return weak && weak->alive(); },
      .onNodeSelected =
          [weak](const views::TarvikTreeNode& node) {
            if (weak) weak->onNodeSelected(node);
          },
      .selectedPath = [weak] { return weak ? weak->tree_->selectedPath() : std::nullopt; },
      .findFocusNode = &findFocus_,
      .editorFocusNode = &editorFocus_,
  });
  panelListener_ = codePanel_->addListener([weak] {
    if (weak) weak->rebuild();
  });

  chatPanels_ = std::make_unique<WorkbenchChatPanels>(WorkbenchChatPanels::Options{
      .folder = p.folder,
      .layout = layout_.get(),
      .mounted = [weak] { return weak && weak->alive(); },
      .sessions = [weak]() -> ManagedWorkspaceSessions* {
        const auto& get = weak ? weak->widget().props.managedSessions : nullptr;
        return get ? get() : nullptr;
      },
      .managedStartAllowed = [weak] {
        if (!weak || !weak->alive()) return false;
        const auto& allowed = weak->widget().props.managedStartAllowed;
        return allowed && allowed();
      },
      .startFromChatArea = [weak] {
        if (weak && weak->widget().props.startManagedFromChat) weak->widget().props.startManagedFromChat();
      },
      .startFromCodePanel = [weak] {
        if (weak && weak->widget().props.startManagedFromCodePanel) weak->widget().props.startManagedFromCodePanel();
      },
      .addProject = [weak] {
        if (weak && weak->widget().props.openFolder) weak->widget().props.openFolder();
      },
      .editorSession = [services] { return services->session(); },
      .registry = [services] { return services->registry(); },
      .managedChat = [weak](ManagedChatViewInputs in) -> engine::WidgetRef {
        if (!weak || !weak->widget().props.managedChat) return hostPlaceholder("tarvik.placeholder.chat", "채팅", CoreColorToken::surface);
        return weak->widget().props.managedChat(std::move(in));
      },
      .builderChat = [weak](const std::filesystem::path& folder, std::function<bool()> mayApply) -> engine::WidgetRef {
        if (!weak || !weak->widget().props.builderChat) return hostPlaceholder("tarvik.placeholder.chat", "채팅", CoreColorToken::surface);
        return weak->widget().props.builderChat(folder, std::move(mayApply));
      },
      .taskSlot = [weak]() -> RenewalTaskController* {
        if (!weak || !weak->alive() || !weak->widget().props.managedReviewPage) return nullptr;
        return RenewalTaskScope::lookUp(weak->context());
      },
      .reviewPage = [weak](ManagedReviewPageInputs in) -> engine::WidgetRef {
        if (!weak || !weak->widget().props.managedReviewPage) return engine::SizedBox({});
        return weak->widget().props.managedReviewPage(std::move(in));
      },
      .navigate = [weak](RenewalDestination destination) {
        if (weak) weak->navigate(destination);
      },
      .projectName = [weak]() -> std::optional<std::string> {
        if (!weak || !weak->widget().props.projectName) return std::nullopt;
        return weak->widget().props.projectName();
      },
      .activeBuilderSessionId = [weak]() -> std::optional<std::string> {
        if (!weak || !weak->widget().props.activeBuilderSessionId) return std::nullopt;
        return weak->widget().props.activeBuilderSessionId();
      },
  });

  runPreview_ = std::make_unique<WorkbenchRunPreview>(WorkbenchRunPreview::Options{
      .executor = p.executor,
      .clock = p.clock,
      .folder = p.folder,
      .launcher = &p.contracts->get<ProcessLauncher>(),
      .layout = layout_.get(),
      .preferences = p.preferences,
      .terminals = [services] { return services->terminals(); },
      .shellProfile = [services] { return services->shellProfile(); },
      .session = [services] { return services->session(); },
      .isTrusted = p.isTrusted,
      .openAtLocation =
          [weak](std::string path, int line, int column) {
            if (weak) weak->showLocation(std::move(path), line, column);
          },
      .copyAnnotations =
          [weak](const std::vector<PreviewAnnotation>& annotations, const PreviewScreenInfo& screen) {
            if (!weak || !weak->alive()) return;
            engine::Clipboard& clipboard = weak->context().binding().platformDispatcher().clipboard();
            weak->tasks_->spawn(clipboard.setText(PreviewFeedbackBridge::text(annotations, screen)));
          },
      .addFeedbackToChat =
          [weak](const std::filesystem::path& folder, const std::vector<PreviewAnnotation>& annotations,
                 const PreviewScreenInfo& screen) -> std::optional<std::string> {
            if (!weak || !weak->alive()) return WorkbenchRunPreview::kChatNeedsFolder;
            return weak->addFeedbackToChat(folder, annotations, screen);
          },
      .changed =
          [weak] {
            if (weak) weak->rebuild();
          },
  });

  std::function<void()> requestExit = p.requestExit;
  if (!requestExit && p.exitRequest) requestExit = [exit = p.exitRequest] { exit->request(); };
  if (p.exitRequest) exitHandlerId_ = p.exitRequest->setHandler([weak] { return hostExitRequested(weak); });
  commands_ = std::make_unique<WorkbenchCommands>(
      *services_, *layout_,
      WorkbenchCommandHooks{
          .openFolder = p.openFolder,
          .closeFolder = p.closeFolder,
          .requestExit = std::move(requestExit),
          .checkForUpdates =
              [weak] {
                if (weak) weak->checkForUpdates();
              },
          .runTargets = [weak] { return weak ? weak->runPreview_->runTargets() : std::vector<RunTarget>{}; },
          .runPrimaryTarget =
              [weak] {
                if (weak) weak->tasks_->spawn(weak->runPreview_->runPrimary());
              },
          .inspectPreview =
              [weak] {
                if (weak) weak->runPreview_->togglePreviewInspect();
              },
          .hidePreviewTab =
              [weak] {
                if (weak) weak->runPreview_->hidePreview();
              },
          .focusExplorer =
              [weak] {
                if (weak) weak->focusExplorer();
              },
          .askCloseDirtyTab =
              [weak](const std::string& pathKey, const std::string& title) {
                if (!weak || !weak->alive() || weak->closingTabs_.contains(pathKey)) return;
                weak->closingTabs_.insert(pathKey);
                weak->tasks_->spawn(closeDirtyTab(weak, pathKey, title));
              },
      });
  commandRegistry_ = buildShellCommands([weak](const std::string& id) { return weak && localCommandAllowed(id, weak->localWorkAllowed()); },
                                        commands_->handlers());

  // The services start in order; the tree load runs beside them.
  services_->start();
  attachServiceListeners();
  if (p.folder) {
    tasks_->spawn([](platform::WeakPtr<TarvikWorkbenchState> w, WorkbenchServices* s) -> awaitable<void> {
      co_await s->opened();
      if (!w) co_return;
      w->attachServiceListeners();
      w->rebuild();
    }(weak, services));
    tasks_->spawn(hostOpenTree(weak));
  }
}

void TarvikWorkbenchState::didUpdateWidget(const TarvikWorkbench& oldWidget) {
  if (oldWidget.props.builderSessions != widget().props.builderSessions) builderSessionsListener_ = {};
  attachServiceListeners();
  // Another folder under the same state: its git controller belongs to the old one.
  if (oldWidget.props.folder != widget().props.folder) replaceGitController(nullptr);
  chatPanels_->setFolder(widget().props.folder);
}

void TarvikWorkbenchState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  weak_.invalidate();
  if (auto* exit = widget().props.exitRequest) exit->clearHandler(exitHandlerId_);
  if (tasks_) tasks_->cancelAll();
  layoutListener_ = {};
  treeListener_ = {};
  loadsListener_ = {};
  panelListener_ = {};
  sessionListener_ = {};
  registryListener_ = {};
  terminalsListener_ = {};
  problemsListener_ = {};
  diagnosticsListener_ = {};
  builderSessionsListener_ = {};
  commands_.reset();
  commandRegistry_.reset();
  runPreview_.reset();
  if (fileActions_) fileActions_->dispose();
  if (loads_) loads_->dispose();
  replaceGitController(nullptr);
  gitStatusService_.reset();
  if (codePanel_) {
    codePanel_->setSearchBloc(nullptr);
    codePanel_->setGitController(nullptr);
    codePanel_->dispose();
  }
  if (searchBloc_) {
    platform::spawn(widget().props.executor, hostCloseSearch(std::move(search_), std::move(searchBloc_)), kHostLogger);
  }
  if (explorerWatch_) explorerWatch_->dispose();
  if (tree_) tree_->dispose();
  if (services_) services_->dispose();
}

void TarvikWorkbenchState::rebuild() {
  if (alive()) setState();
}

bool TarvikWorkbenchState::localWorkAllowed() const {
  const auto& allowed = widget().props.localWorkAllowed;
  return !allowed || allowed();
}

void TarvikWorkbenchState::attachServiceListeners() {
  auto weak = weak_.weak();
  auto again = [weak] {
    if (weak) weak->rebuild();
  };
  if (!sessionListener_.active() && services_->session()) {
    sessionListener_ = services_->session()->listen([again](const EditorSessionState&) { again(); });
  }
  if (!registryListener_.active() && services_->registry()) registryListener_ = services_->registry()->addListener(again);
  if (!terminalsListener_.active() && services_->terminals()) terminalsListener_ = services_->terminals()->addListener(again);
  if (!problemsListener_.active() && services_->problems()) problemsListener_ = services_->problems()->addListener(again);
  if (auto* store = widget().props.builderSessions; store && !builderSessionsListener_.active()) {
    builderSessionsListener_ = store->addListener(again);
  }
  if (!diagnosticsListener_.active()) {
    if (auto* sink = dynamic_cast<TarvikDiagnosticsSink*>(&widget().props.contracts->get<DiagnosticsSink>())) {
      diagnosticsListener_ = sink->addListener(again);
    }
  }
}

// --- explorer ---------------------------------------------------------------------------

awaitable<void> TarvikWorkbenchState::openWorkspaceTree() {
  const auto folder = widget().props.folder;
  if (!folder || !loads_) co_return;
  // Named before the wait: a temporary lambda inside a co_await expression is destroyed
  // twice by this compiler.
  ExplorerLoads::TreeRead read = [weak = weak_.weak(), root = *folder](std::uint64_t generation) {
    return readWorkspaceTree(weak, root, generation);
  };
  co_await loads_->openWorkspaceTree(std::move(read));
}

awaitable<void> TarvikWorkbenchState::readWorkspaceTree(platform::WeakPtr<TarvikWorkbenchState> weak,
                                                        std::filesystem::path folder, std::uint64_t generation) {
  if (!weak) co_return;
  // These outlive the workbench; the view's own inputs may change while a step waits.
  const auto& props = weak->widget().props;
  ProcessLauncher& launcher = props.contracts->get<ProcessLauncher>();
  platform::Clock& clock = *props.clock;
  platform::PreferencesStore& preferences = *props.preferences;
  const auto executor = props.executor;
  std::shared_ptr<IgnoreMatcher> matcher = co_await IgnoreMatcher::open(launcher, clock, folder);
  std::shared_ptr<TreeOrderStore> order;
  bool orderUnavailable = false;
  try {
    order = co_await TreeOrderStore::open(preferences, folder);
  } catch (const std::exception& error) {
    // A cancelled load ends here; any other failure only costs the manual order.
    if (platform::isCancellation(std::current_exception())) throw;
    platform::logWarning(kHostLogger, std::string("the tree order could not be opened: ") + error.what());
    orderUnavailable = true;
  }
  auto current = [&] { return weak && weak->alive() && weak->loads_->isCurrentTreeLoad(generation); };
  if (!current()) co_return;

  auto scanner = std::make_shared<WorkspaceScanner>(folder);
  auto& self = *weak;
  self.loads_->clearTreeLoadError();
  self.tree_->setIgnoreMatcher(matcher);
  auto search = std::make_shared<WorkspaceSearch>(
      executor, [scanner, matcher] { return hostSearchableFiles(scanner, matcher); }, folder);
  self.replaceSearch(search, std::make_shared<SearchBloc>(executor, *search));
  self.tree_->setScanner(scanner);
  self.tree_->setOrderStore(order);
  if (orderUnavailable) self.loads_->setNotice(ExplorerFileActions::kNoOrderStore, true);

  auto* tree = self.tree_.get();
  co_await tree->loadTreeRoot();
  if (!current()) co_return;
  if (!weak->explorerWatch_) {
    weak->explorerWatch_ = std::make_unique<ExplorerWatch>(ExplorerWatch::Options{
        .executor = executor, .root = folder, .clock = &clock, .changed = [weak] {
          if (weak && weak->alive()) weak->tasks_->spawn(refreshTreeFromDisk(weak));
        }});
  }
  weak->watchExplorerFolders();

  weak->gitStatusService_ = std::make_shared<GitStatusService>(launcher, clock, folder);
  auto canWrite = [weak] { return weak && weak->alive() && weak->localWorkAllowed(); };
  auto onWritten = [weak]() { return hostRefreshGit(weak, false); };
  weak->replaceGitController(std::make_unique<GitWorkspaceController>(
      executor, std::make_unique<GitWorkspaceService>(launcher, clock, folder), std::move(canWrite),
      std::move(onWritten)));
  co_await refreshGit(weak, true);
  if (weak && weak->findsNames()) weak->ensureFileIndex();
}

std::optional<std::string> TarvikWorkbenchState::addFeedbackToChat(const std::filesystem::path& folder,
                                                                   const std::vector<PreviewAnnotation>& annotations,
                                                                   const PreviewScreenInfo& screen) {
  const auto& p = widget().props;
  auto selections = PreviewFeedbackBridge::selections(annotations);
  auto context = PreviewFeedbackBridge::context(screen);
  auto* managed = p.managedSessions ? p.managedSessions() : nullptr;
  if (auto conversation = managed ? managed->activeFor(folder.string()) : nullptr) {
    if (!managed->host().addScreenFeedback(conversation->id, selections, std::move(context))) {
      return kFeedbackSessionEnded;
    }
    return std::nullopt;
  }
  if (!p.builderSessions) return kFeedbackChatUnavailable;
  try {
    BuilderSession& session = p.builderSessions->activeFor(folder.string());
    p.builderSessions->workspaceChatFor(session, &p.contracts->get<ProcessLauncher>()).addFeedback(selections, context);
  } catch (const std::exception& error) {
    // The session's stored chat did not pass its check; it stays stored as it was.
    platform::logWarning(kHostLogger, std::string("the builder chat could not take the feedback: ") + error.what());
    return kFeedbackChatUnavailable;
  }
  return std::nullopt;
}

void TarvikWorkbenchState::watchExplorerFolders() {
  if (!explorerWatch_ || disposed_) return;
  std::set<std::string> folders;
  if (const auto* outline = tree_->outline()) folders = outline->expandedPaths();
  explorerWatch_->watchFolders(folders);
}

awaitable<void> TarvikWorkbenchState::refreshTreeFromDisk(platform::WeakPtr<TarvikWorkbenchState> weak) {
  if (!weak || !weak->alive() || !weak->tree_->outline() || !weak->tree_->scanner()) co_return;
  try {
    co_await weak->tree_->refreshTreeAfterFileAction();
  } catch (const std::exception& error) {
    // The tree stays as it was; the next change or the refresh button tries again.
    if (platform::isCancellation(std::current_exception())) throw;
    platform::logWarning(kHostLogger, std::string("the explorer could not follow the folder: ") + error.what());
  }
}

void TarvikWorkbenchState::replaceSearch(std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc) {
  auto oldSearch = std::move(search_);
  auto oldBloc = std::move(searchBloc_);
  search_ = std::move(search);
  searchBloc_ = std::move(bloc);
  codePanel_->setSearchBloc(searchBloc_.get());
  if (oldBloc) tasks_->spawn(hostCloseSearch(std::move(oldSearch), std::move(oldBloc)));
}

void TarvikWorkbenchState::replaceGitController(std::unique_ptr<GitWorkspaceController> controller) {
  gitListener_ = {};
  if (codePanel_) codePanel_->setGitController(controller.get());
  if (gitController_) gitController_->dispose();
  gitController_ = std::move(controller);
  if (gitController_) {
    gitListener_ = gitController_->addListener([weak = weak_.weak()] {
      if (weak) weak->rebuild();
    });
  }
  if (codePanel_ && !disposed_) codePanel_->setHasGitStatusService(gitStatusService_ != nullptr);
}

awaitable<void> TarvikWorkbenchState::refreshGitStatus(bool refreshWrites) {
  return refreshGit(weak_.weak(), refreshWrites);
}

awaitable<void> TarvikWorkbenchState::refreshGit(platform::WeakPtr<TarvikWorkbenchState> weak, bool refreshWrites) {
  if (!weak || !weak->alive() || !weak->gitStatusService_) co_return;
  auto service = weak->gitStatusService_;
  const auto generation = ++weak->gitGeneration_;
  weak->codePanel_->setGitStatus(weak->gitStatus_, true);
  weak->rebuild();
  auto status = co_await service->read();
  auto branch = co_await service->readBranch();
  if (!weak || !weak->alive() || generation != weak->gitGeneration_) co_return;
  weak->changeBadges_ = changeBadgesOf(status);
  weak->gitStatus_ = status;
  weak->gitBranch_ = std::move(branch);
  weak->codePanel_->setGitStatus(std::move(status), false);
  weak->rebuild();
  if (refreshWrites && weak->layout_->navigationTab() == NavigationTab::sourceControl && weak->gitController_) {
    co_await weak->gitController_->refresh();
  }
}

void TarvikWorkbenchState::onNodeSelected(const views::TarvikTreeNode& node) {
  tree_->setSelectedPath(node.path);
  if (node.kind != views::TarvikNodeKind::file) return;
  if (auto* session = services_->session()) session->add(OpenDocumentRequested{node.path, node.name()});
}

awaitable<bool> TarvikWorkbenchState::openAtLocation(std::string path, int line, int column,
                                                     std::function<bool()> isCurrent) {
  return openLocation(weak_.weak(), std::move(path), line, column, std::move(isCurrent));
}

void TarvikWorkbenchState::showLocation(std::string path, int line, int column, std::function<bool()> isCurrent) {
  if (!alive()) return;
  tasks_->spawn([](awaitable<bool> open) -> awaitable<void> { co_await std::move(open); }(
      openLocation(weak_.weak(), std::move(path), line, column, std::move(isCurrent))));
}

awaitable<bool> TarvikWorkbenchState::openProblem(TarvikProblemEntryRef entry, std::function<bool()> isCurrent) {
  // No entry names no path, which opens nothing.
  if (!entry) return openLocation(platform::WeakPtr<TarvikWorkbenchState>{}, {}, 1, 1, nullptr);
  return openLocation(weak_.weak(), entry->path, entry->line, entry->column, std::move(isCurrent));
}

void TarvikWorkbenchState::activateProblem(const TarvikProblemEntryRef& entry) {
  auto* problems = services_->problems();
  if (!problems || !entry || !alive()) return;
  problems->add(ProblemSelected{entry});
  // The list may have refused the selection (a filtered or vanished row).
  if (problems->state().selected != entry) return;
  tasks_->spawn([](platform::WeakPtr<TarvikWorkbenchState> weak, TarvikProblemEntryRef e) -> awaitable<void> {
    if (weak) co_await weak->openProblem(std::move(e));
  }(weak_.weak(), entry));
}

awaitable<bool> TarvikWorkbenchState::openLocation(platform::WeakPtr<TarvikWorkbenchState> weak, std::string path,
                                                   int line, int column, std::function<bool()> isCurrent) {
  if (!weak || !weak->alive() || path.empty()) co_return false;
  weak->layout_->showCodePanel(NavigationTab::explore);
  const auto generation = weak->layout_->beginOpenLocation();
  auto* session = weak->services_->session();
  if (!session) co_return false;
  std::string pathKey = path;
  if (const auto& folder = weak->widget().props.folder; folder && std::filesystem::path(path).is_absolute()) {
    const auto relative = std::filesystem::path(path).lexically_normal().lexically_relative(folder->lexically_normal());
    // A file outside the folder is not one of its documents.
    if (relative.empty() || *relative.begin() == "..") co_return false;
    pathKey = relativePathKeyFrom(path, *folder);
  }
  auto current = [weak, generation, isCurrent = std::move(isCurrent)] {
    return weak && weak->alive() && weak->layout_->isCurrentOpenLocation(generation) && (!isCurrent || isCurrent());
  };
  const auto name = std::filesystem::path(pathKey).filename().string();
  const EditorSessionBloc::Reveal reveal{std::max(line, 1), std::max(column, 1)};
  const bool opened = co_await session->openDocument(name, pathKey, reveal, true, current);
  if (!opened || !current()) co_return false;
  // The frame after this one is the first that surely shows the tab.
  auto& scheduler = weak->context().binding().scheduler();
  scheduler.addPostFrameCallback([weak, pathKey, current] { focusEditorOn(weak, pathKey, current, 3); });
  scheduler.scheduleFrame();
  co_return true;
}

void TarvikWorkbenchState::focusEditorOn(platform::WeakPtr<TarvikWorkbenchState> weak, std::string pathKey,
                                         std::function<bool()> current, int frames) {
  if (!weak || !weak->alive()) return;
  // The session may have switched the tab before the view built it: the focus waits for a
  // frame that shows the tab. The editor's node is handed from the old tab's editor to the
  // new one's, and when the old one leaves the tree last it takes the node with it; a
  // rebuild places the node again.
  auto& scheduler = weak->context().binding().scheduler();
  scheduler.addPostFrameCallback([weak, pathKey, current, frames] {
    if (!weak || !weak->alive() || !current()) return;
    auto* s = weak->services_->session();
    if (!s || s->isClosed()) return;
    const auto& tab = s->state().layout.activeTab();
    const auto* file = tab ? std::get_if<EditorFileTabId>(&*tab) : nullptr;
    if (!file || file->pathKey != pathKey) return;
    if (weak->editorFocus_.context()) {
      weak->editorFocus_.requestFocus();
      return;
    }
    if (frames <= 1) return;
    weak->rebuild();
    focusEditorOn(weak, pathKey, current, frames - 1);
  });
  scheduler.scheduleFrame();
}

bool TarvikWorkbenchState::findsNames() const {
  return layout_->explorerMode() == ExplorerFindMode::name && !hostBlank(codePanel_->findController().text());
}

void TarvikWorkbenchState::ensureFileIndex() {
  auto scanner = tree_->scanner();
  auto matcher = tree_->ignoreMatcher();
  if (!scanner || !matcher) return;
  loads_->ensureFileIndex([scanner, matcher] { return hostSearchableFiles(scanner, matcher); });
}

void TarvikWorkbenchState::setExplorerMode(ExplorerFindMode mode) {
  if (mode == layout_->explorerMode()) return;
  layout_->showCodePanel(NavigationTab::explore, mode);
  if (mode == ExplorerFindMode::name && hostBlank(codePanel_->findController().text())) loads_->invalidateFileIndex();
  if (findsNames()) ensureFileIndex();
  findFocus_.requestFocus();
}

void TarvikWorkbenchState::focusExplorer() {
  layout_->showCodePanel(NavigationTab::explore, ExplorerFindMode::name);
  codePanel_->selectCodePanelTab(NavigationTab::explore);
  if (findsNames()) ensureFileIndex();
  context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
    if (!weak || !weak->alive()) return;
    if (weak->treeFocus_.context()) {
      weak->treeFocus_.requestFocus();
    } else {
      weak->findFocus_.requestFocus();
    }
  });
}

void TarvikWorkbenchState::onFindChanged(const std::string& text) {
  if (auto* bloc = codePanel_->searchBloc()) codePanel_->onSearchEvent(*bloc, SearchQueryChanged{text});
  if (!hostBlank(text)) {
    ensureFileIndex();
  } else {
    loads_->invalidateFileIndex();
  }
}

// --- closing ----------------------------------------------------------------------------

awaitable<bool> TarvikWorkbenchState::closeWorkspace(WorkspaceScope::StopCallback stop,
                                                     WorkspaceScope::AskDisposition ask) {
  co_return co_await services_->closeWorkspace(std::move(stop), std::move(ask));
}

awaitable<bool> TarvikWorkbenchState::closeWorkspace(WorkspaceScope::StopCallback stop,
                                                     views::TarvikClosePurpose purpose,
                                                     std::optional<std::string> targetProjectName) {
  WorkspaceScope::AskDisposition ask = askDisposition(purpose, std::move(targetProjectName));
  co_return co_await services_->closeWorkspace(std::move(stop), std::move(ask));
}

awaitable<AppExitResponse> TarvikWorkbenchState::didRequestAppExit(WorkspaceScope::AskDisposition ask) {
  co_return co_await services_->didRequestAppExit(std::move(ask));
}

awaitable<AppExitResponse> TarvikWorkbenchState::didRequestAppExit() {
  WorkspaceScope::AskDisposition ask = askDisposition(views::TarvikClosePurpose::quitApp);
  co_return co_await services_->didRequestAppExit(std::move(ask));
}

WorkspaceScope::AskDisposition TarvikWorkbenchState::askDisposition(views::TarvikClosePurpose purpose,
                                                                    std::optional<std::string> targetProjectName) {
  return [weak = weak_.weak(), purpose, target = std::move(targetProjectName)](WorkspaceClosePrompt prompt) {
    return askDispositionOver(weak, std::move(prompt), purpose, target);
  };
}

awaitable<WorkspaceCloseDecision> TarvikWorkbenchState::askDispositionOver(
    platform::WeakPtr<TarvikWorkbenchState> weak, WorkspaceClosePrompt prompt, views::TarvikClosePurpose purpose,
    std::optional<std::string> targetProjectName) {
  const bool needsDecision = !prompt.dirtyPathKeys.empty() || !prompt.runningSessionNames.empty();
  if (!needsDecision) co_return WorkspaceCloseDecision::proceed;
  // Nobody left to ask: nothing is dropped unasked.
  if (!weak || !weak->alive()) co_return WorkspaceCloseDecision::cancel;
  std::optional<std::string> workspaceName;
  if (const auto& folder = weak->widget().props.folder) workspaceName = folder->filename().string();
  // Path keys are already relative to the folder.
  std::function<std::string(const std::string&)> labelOf = [](const std::string& key) { return key; };
  DispositionSave save = [weak](std::string key) { return hostSave(weak, std::move(key)); };
  engine::BuildContext& context = weak->context();
  const WorkspaceCloseDecision decision =
      co_await askWorkspaceDisposition(context, std::move(workspaceName), std::move(labelOf), std::move(prompt),
                                       purpose, std::move(save), std::move(targetProjectName));
  co_return decision;
}

awaitable<void> TarvikWorkbenchState::closeDirtyTab(platform::WeakPtr<TarvikWorkbenchState> weak,
                                                    std::string pathKey, std::string title) {
  if (!weak || !weak->alive() || !weak->services_->session()) {
    if (weak) weak->closingTabs_.erase(pathKey);
    co_return;
  }
  DispositionRelease release = [weak](const std::string& key, bool discardEdits) {
    if (!weak) return;
    if (auto* session = weak->services_->session()) session->add(CloseDocumentRequested{key, discardEdits});
  };
  DispositionSave save = [weak](std::string key) { return hostSave(weak, std::move(key)); };
  engine::BuildContext& context = weak->context();
  // A failed save leaves the tab open; the page's banner offers the retry.
  co_await requestCloseTab(context, true, std::move(title), pathKey, std::move(release), std::move(save));
  if (weak) weak->closingTabs_.erase(pathKey);
}

// --- views ------------------------------------------------------------------------------

engine::WidgetRef TarvikWorkbenchState::explorerView() {
  const auto& p = widget().props;
  if (const auto& index = loads_->fileIndex(); index && loads_->fileIndexGeneration() != fileIndexGeneration_) {
    fileIndex_ = std::make_shared<const FileNameIndex>(*index);
    fileIndexGeneration_ = loads_->fileIndexGeneration();
  } else if (!index) {
    fileIndex_.reset();
  }
  auto weak = weak_.weak();
  auto* actions = fileActions_.get();
  auto* tree = tree_.get();
  auto* tasks = tasks_.get();
  const ChangeBadges& badges = changeBadges_;
  return TarvikExplorerView({
      .key = engine::ValueKey(std::string("tarvik.explorer")),
      .mode = layout_->explorerMode(),
      .onModeChanged =
          [weak](ExplorerFindMode mode) {
            if (weak) weak->setExplorerMode(mode);
          },
      .findController = &codePanel_->findController(),
      .findFocusNode = &findFocus_,
      .onFindChanged =
          [weak](const std::string& text) {
            if (weak) weak->onFindChanged(text);
          },
      .root = p.folder,
      .onOpenFolder = p.openFolder,
      .outline = tree_->outline(),
      .treeLoadError = loads_->treeLoadError(),
      .onRetryTreeLoad = [weak, tasks] { tasks->spawn(hostOpenTree(weak)); },
      .loadChildren = [tree](std::string path) { return tree->loadTreeChildren(std::move(path)); },
      .onNodeSelected =
          [weak](const views::TarvikTreeNode& node) {
            if (weak) weak->onNodeSelected(node);
          },
      .onPlaceNode = [actions, tasks](const views::TarvikTreeNode& node,
                                      const views::TarvikTreePlacement& placement) {
        tasks->spawn(actions->placeTreeNode(node, placement));
      },
      .canPlaceNode = [actions](const views::TarvikTreeNode& node,
                                const views::TarvikTreePlacement& placement) { return actions->canPlaceNode(node, placement); },
      .onAddDroppedFiles = [actions, tasks](const std::vector<pellant::PellantItemRef>& items,
                                            const views::TarvikTreePlacement& placement) {
        tasks->spawn(actions->addFiles(items, placement));
      },
      .onRenameNode = [actions, tasks](const views::TarvikTreeNode& node,
                                       const std::string& name) { tasks->spawn(actions->renameTreeNode(node, name)); },
      .onOpenInEditor =
          [weak](const views::TarvikTreeNode& node) {
            if (weak) weak->onNodeSelected(node);
          },
      .badgeBuilder = [badges](engine::BuildContext&, const views::TarvikTreeNode& node) -> engine::WidgetRef {
        const auto status = badges.first.find(node.path);
        const bool contains = badges.second.contains(node.path);
        if (status == badges.first.end() && !contains) return nullptr;
        return TarvikChangeStatusBadge(
            {.key = engine::ValueKey("tarvik.explorer.badge." + node.path),
             .status = status == badges.first.end() ? TarvikChangeStatus::none : status->second,
             .containsChanges = contains});
      },
      .onAddFiles = [actions, tasks] { tasks->spawn(actions->pickExplorerFiles()); },
      .treeNotice = loads_->notice(),
      .treeNoticeIsError = loads_->noticeIsError(),
      .busy = tree_->fileActionBusy(),
      .selectedPath = tree_->selectedPath(),
      .treeFocusNode = &treeFocus_,
      .gitUnavailable = tree_->ignoreMatcher() && tree_->ignoreMatcher()->mode() == IgnoreMode::fileRulesFallback,
      .onCollapseAll = tree_->outline() ? std::function<void()>([tree] { tree->collapseTree(); }) : std::function<void()>{},
      .onRefresh = tree_->scanner() ? std::function<void()>([tree, tasks] { tasks->spawn(tree->refreshExplorer()); })
                                    : std::function<void()>{},
      .fileIndex = fileIndex_,
      .queryField = codePanel_->searchQueryField(),
      .searchPane = codePanel_->searchPanel(),
      .onSelectTab =
          [weak](NavigationTab tab) {
            if (!weak) return;
            weak->layout_->showCodePanel(tab);
            weak->codePanel_->selectCodePanelTab(tab);
          },
  });
}

std::string TarvikWorkbenchState::workspaceDisplayName() const {
  const auto& p = widget().props;
  if (!p.folder) return "새 작업";
  const std::string path = hostNormalisedPath(*p.folder);
  for (const auto& entry : p.projects) {
    if (hostNormalisedPath(entry.path) == path) return entry.name;
  }
  if (p.projectName) {
    if (auto name = p.projectName()) return *name;
  }
  return workspaceNameOf(*p.folder);
}

void TarvikWorkbenchState::toggleSidebar() {
  layout_->toggleSidebar();
}

void TarvikWorkbenchState::navigate(RenewalDestination destination) {
  if (alive()) context().dispatchNotification(renewalNavigationRequest(destination));
}

engine::WidgetRef TarvikWorkbenchState::topBarTitle(bool inSidebar) {
  const auto& p = widget().props;
  std::vector<TarvikWorkspaceIdentity::Project> projects;
  projects.reserve(p.projects.size());
  for (const auto& entry : p.projects) projects.push_back({entry.name, entry.path});
  auto weak = weak_.weak();
  return TarvikWorkspaceIdentity(
      {.key = engine::ValueKey(std::string(inSidebar ? "tarvik.workbench.identity.sidebar" : "tarvik.workbench.identity.top_bar")),
       .name = workspaceDisplayName(),
       .path = p.folder ? std::optional<std::string>(hostNormalisedPath(*p.folder)) : std::nullopt,
       .projects = std::move(projects),
       .onPick =
           [weak](std::string path) {
             if (weak && weak->alive() && weak->widget().props.pickProject) weak->widget().props.pickProject(std::move(path));
           },
       .onAddProject =
           [weak] {
             if (weak && weak->alive() && weak->widget().props.openFolder) weak->widget().props.openFolder();
           },
       .inSidebar = inSidebar});
}

engine::WidgetRef TarvikWorkbenchState::topBar(const std::optional<std::string>& saveText) {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  auto* session = services_->session();
  bool previewTabActive = false;
  bool activeTab = false;
  if (session) {
    const auto& tab = session->state().layout.activeTab();
    activeTab = tab.has_value();
    previewTabActive = tab && std::holds_alternative<EditorToolTabId>(*tab);
  }
  const TarvikWorkspaceView view = layout_->currentView(previewTabActive);

  TarvikShellTopBar::Props bar{
      .key = engine::ValueKey(std::string("tarvik.workbench.top_bar")),
      .identity = topBarTitle(false),
      .showIdentity = layout_->identityInTopBar(p.folder.has_value()),
      .branch = gitBranch_,
      .onBranch =
          [weak] {
            if (!weak) return;
            weak->layout_->showCodePanel(NavigationTab::sourceControl);
            weak->codePanel_->selectCodePanelTab(NavigationTab::sourceControl);
          },
      .statusLabel = saveText,
      .statusHealthy = saveText == std::optional<std::string>("저장됨"),
      .view = view,
      .onView = [weak](TarvikWorkspaceView chosen) {
        if (weak) weak->selectWorkspaceView(chosen);
      },
      .rightPanelOpen = layout_->rightPanelShown(),
  };
  if (layout_->previewViewSelected() || layout_->mode() == TarvikShellMode::chat) {
    bar.onSplit = [weak] {
      if (!weak) return;
      if (weak->layout_->previewViewSelected()) {
        weak->layout_->leavePreviewView();
        weak->runPreview_->openPreview();
      } else if (weak->runPreview_->effectivePreviewPlacement() == PreviewPlacement::hidden) {
        weak->runPreview_->openPreview();
      } else {
        weak->runPreview_->hidePreview();
      }
    };
  } else if (activeTab) {
    bar.onSplit = [commands = commands_.get()] { commands->splitActiveRight(); };
  }
  if (layout_->hasRightPanel()) bar.onRightPanel = [layout = layout_.get()] { layout->toggleRightPanel(); };
  if (auto target = runPreview_->previewTarget()) {
    bar.onRun = [weak, target = *target] {
      if (!weak) return;
      weak->runPreview_->openPreview();
      weak->tasks_->spawn(weak->runPreview_->runPreview(target));
    };
  }
  if (p.folder) bar.onDeploy = [weak] {
      if (weak) weak->navigate(RenewalDestination::deploy);
    };
  return TarvikShellTopBar(std::move(bar));
}

void TarvikWorkbenchState::selectWorkspaceView(TarvikWorkspaceView view) {
  auto* session = services_->session();
  if (!session) {
    layout_->selectWorkspaceView(view, nullptr);
    return;
  }
  const auto& tab = session->state().layout.activeTab();
  auto* preview = runPreview_.get();
  auto* commands = commands_.get();
  WorkspaceViewEditorHooks hooks{
      .previewTabActive = tab && std::holds_alternative<EditorToolTabId>(*tab),
      .showPreviewTab = [preview] { preview->showPreviewTab(); },
      .activateLastFileTab =
          [services = services_.get()] {
            auto* s = services->session();
            if (!s) return false;
            const auto& layout = s->state().layout;
            const auto& tabs = layout.activeGroup().tabs;
            for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
              if (!std::holds_alternative<EditorFileTabId>(*it)) continue;
              s->add(ActivateTabRequested{*it, layout.activeGroupId()});
              return true;
            }
            return false;
          },
      .closeActiveTab = [commands] { commands->closeActiveTab(); },
  };
  layout_->selectWorkspaceView(view, &hooks);
}

engine::WidgetRef TarvikWorkbenchState::chatSidebar() {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  std::vector<TarvikSidebarConversation> conversations;
  std::map<std::string, std::chrono::system_clock::time_point> dates;
  std::optional<std::string> selected;
  if (p.folder && p.builderSessions) {
    const auto sessions = p.builderSessions->sessionsFor(p.folder->string());
    for (const BuilderSession* session : sessions) {
      dates[session->id()] = session->createdAt();
      if (auto title = session->workspaceTitle()) {
        conversations.push_back({.key = session->id(), .status = session->workspaceStatus(), .title = *title});
      }
    }
    // Asking for the active session of a folder without any would make one.
    if (!sessions.empty()) selected = p.builderSessions->activeFor(p.folder->string()).id();
  }
  return TarvikSidebar(
      {.key = engine::ValueKey(std::string("tarvik.workbench.chat_sidebar")),
       .title = workspaceDisplayName(),
       .onNewConversation =
           [weak] {
             if (!weak || !weak->alive()) return;
             const auto& props = weak->widget().props;
             if (props.folder && props.builderSessions) {
               auto& session = props.builderSessions->startNew(props.folder->string());
               props.builderSessions->activate(props.folder->string(), session.id());
             }
             weak->rebuild();
           },
       .onBack =
           [weak] {
             if (weak) weak->navigate(RenewalDestination::apps);
           },
       .conversations = std::move(conversations),
       .selectedKey = std::move(selected),
       .dates = std::move(dates),
       .onOpen =
           [weak](std::string key) {
             if (!weak || !weak->alive()) return;
             const auto& props = weak->widget().props;
             if (props.folder && props.builderSessions) props.builderSessions->activate(props.folder->string(), key);
             weak->rebuild();
           }});
}

engine::WidgetRef TarvikWorkbenchState::codeSidebar() {
  const auto& folder = widget().props.folder;
  int changeCount = 0;
  if (gitStatus_) {
    if (const auto* changes = std::get_if<GitStatusChanges>(&*gitStatus_)) changeCount = int(changes->entries.size());
  }
  auto weak = weak_.weak();
  return TarvikCodeSidebar(
      {.key = engine::ValueKey(std::string("tarvik.code_sidebar")),
       .header = TarvikAppSidebarHeader({.title = workspaceDisplayName(),
                                         .onBack =
                                             [weak] {
                                               if (weak) weak->navigate(RenewalDestination::apps);
                                             },
                                         .identity = topBarTitle(true)}),
       .navigationPane = TarvikNavigationPane({.selected = layout_->navigationTab(),
                                               .onSelect =
                                                   [weak](NavigationTab tab) {
                                                     if (!weak) return;
                                                     weak->layout_->showCodePanel(tab);
                                                     weak->codePanel_->selectCodePanelTab(tab);
                                                   },
                                               .explorer = explorerView(),
                                               .sourceControl = folder ? codePanel_->gitPanel() : nullptr,
                                               .changeCount = changeCount,
                                               .tasks = codePanel_->taskInspector()})});
}

engine::WidgetRef TarvikWorkbenchState::editorPage(const EditorGroup& group) {
  auto* session = services_->session();
  auto* registry = services_->registry();
  const EditorLayout& layout = session->state().layout;
  const int id = group.id;
  const bool active = id == layout.activeGroupId();
  auto* tasks = tasks_.get();
  auto* history = history_.get();
  auto* services = services_.get();
  auto* scheduler = &context().binding();
  auto drop = [tasks, history, services, scheduler, id](const EditorTabDrag& drag, std::optional<int> index,
                                                         std::optional<EditorSplitDirection> split) {
    const auto& focus = scheduler->focusManager();
    const bool alt = focus.isPressed(engine::LogicalKeyboardKey::altLeft) ||
                     focus.isPressed(engine::LogicalKeyboardKey::altRight);
    tasks->spawn(dropEditorTab(
        EditorTabDrop{.tab = drag.tabId, .sourceGroupId = drag.sourceGroupId, .targetGroupId = id, .index = index,
                      .split = split, .copy = alt},
        [history](std::string path, int groupId) { return history->capture(std::move(path), groupId); },
        [services] { return services->session(); }));
  };
  const auto previewTitle = previewToolTabTitle(runPreview_->previewState());
  // The one panel lives in the preview's host group while it is shown as a tab.
  const bool hostsPreview =
      runPreview_->effectivePreviewPlacement() == PreviewPlacement::tab && runPreview_->previewHostGroupId() == id;
  engine::WidgetRef previewBody = hostsPreview ? previewPanel() : previewElsewhereNotice();
  auto toolTab = [previewTitle, previewBody](const EditorToolTabId& tab) {
    return EditorTabData{.id = tab, .title = previewTitle, .body = EditorTabWidget{.view = previewBody}};
  };
  std::map<std::string, TarvikGutterDiagnostics> gutter;
  if (auto* problems = services_->problems()) gutter = gutterDiagnosticsOf(problems->state().entries);
  auto* tokens = dynamic_cast<TarvikSemanticTokenSink*>(&widget().props.contracts->get<SemanticTokenSink>());
  // The same addresses the language server is told, so the tokens it sends find their view.
  std::function<std::optional<std::string>(const std::string&)> addressOf;
  if (const auto& folder = widget().props.folder) {
    addressOf = [root = *folder](const std::string& pathKey) -> std::optional<std::string> {
      return fileUriOfPath((root / pathKey).string());
    };
  }
  return TarvikEditorStackPage(
      {.tabs = EditorSessionBloc::editorTabsOfGroup(session->state(), *registry, group, toolTab),
       .activeIndex = EditorSessionBloc::activeIndexOfGroup(group),
       .editorFocusNode = active ? &editorFocus_ : nullptr,
       .semanticTokenSink = tokens,
       .documentAddressOf = std::move(addressOf),
       .dnd = EditorTabDnd{.groupId = id,
                           .onMoveToIndex = [drop](const EditorTabDrag& d, int index) { drop(d, index, std::nullopt); },
                           .onDropZone = [drop](const EditorTabDrag& d,
                                                EditorDropZone zone) { drop(d, std::nullopt, splitDirectionOf(zone)); },
                           .isActiveGroup = active,
                           .isSplit = layout.isSplit()},
       .editorBody = [gutter, tokens, commands = commands_.get()](
                         engine::BuildContext& context, const EditorBodyRequest& request) -> engine::WidgetRef {
         TarvikGutterDiagnostics marks;
         const auto* file = std::get_if<EditorFileTabId>(&request.tabId);
         if (file) {
           if (const auto found = gutter.find(file->pathKey); found != gutter.end()) marks = found->second;
         }
         const bool dark = kit::Theme::of(context).brightness() == engine::Brightness::dark;
         engine::WidgetRef view = TarvikEditorView(
             {.document = request.controller,
              .chrome = {.primary = hostColor(context, CoreColorToken::primary),
                         .secondary = hostColor(context, CoreColorToken::secondary),
                         .onSurfaceVariant = hostColor(context, CoreColorToken::onSurfaceVariant),
                         .surfaceContainer = hostColor(context, CoreColorToken::surfaceContainer),
                         .outline = hostColor(context, CoreColorToken::outline)},
              .syntaxScheme = dark ? TarvikSyntaxScheme::dark() : TarvikSyntaxScheme::light(),
              .highlightModes = tarvikHighlightModesOf(request.languageId),
              .gutterDiagnostics = std::move(marks),
              .focusNode = request.focusNode,
              .tokenSink = tokens,
              .documentUri = request.documentAddress,
              .revealRequests = request.revealedLine});
         if (!file) return view;
         // Ctrl+S, and only Ctrl: the editor's own save key, for the document it shows.
         const engine::SingleActivator saveKey{.trigger = engine::LogicalKeyboardKey::character(U's'), .control = true};
         return engine::CallbackShortcuts(
             {.bindings = {{saveKey, [commands, pathKey = file->pathKey] { commands->save(pathKey); }}},
              .child = std::move(view)});
       },
       .onSelectTab =
           [services, preview = runPreview_.get(), id, group](int index) {
             auto* s = services->session();
             if (!s || index < 0 || index >= int(group.tabs.size())) return;
             const auto& tab = group.tabs[std::size_t(index)];
             // Choosing the preview's tab shows the preview in this group.
             if (std::holds_alternative<EditorToolTabId>(tab)) preview->previewTabSelected();
             s->add(ActivateTabRequested{tab, id});
           },
       .onCloseTab = [commands = commands_.get(), id](const EditorTabId& tab) { commands->closeTab(tab, id); },
       .onOpenFile =
           [weak = weak_.weak()] {
             if (weak) weak->focusExplorer();
           },
       .onRetrySave = [commands = commands_.get()](const std::string& pathKey) { commands->save(pathKey); },
       .onReload =
           [services](const std::string& pathKey) {
             if (auto* s = services->session()) s->add(ReloadDocumentRequested{pathKey});
           },
       .onKeepMyEdits =
           [services](const std::string& pathKey) {
             if (auto* s = services->session()) s->add(KeepMyEditsRequested{pathKey});
           }});
}

engine::WidgetRef TarvikWorkbenchState::editorStack() {
  auto* session = services_->session();
  if (!session || !services_->registry()) {
    return hostPlaceholder("tarvik.placeholder.editor", widget().props.folder ? "" : "폴더를 열어 주세요",
                           CoreColorToken::surface);
  }
  auto weak = weak_.weak();
  return TarvikEditorGroupsView({.key = engine::ValueKey(std::string("tarvik.editor.groups")),
                                 .layout = session->state().layout,
                                 .pageBuilder = [weak](engine::BuildContext&, const EditorGroup& group) -> engine::WidgetRef {
                                   if (!weak || !weak->services_->session()) return engine::SizedBox({});
                                   // A press anywhere in a page makes its group the active one; the
                                   // press itself goes on to what is under it.
                                   return engine::Listener(
                                       {.onPointerDown =
                                            [weak, id = group.id](const engine::PointerEvent&) {
                                              auto* session = weak ? weak->services_->session() : nullptr;
                                              if (session && !session->isClosed() &&
                                                  session->state().layout.activeGroupId() != id) {
                                                session->add(ActivateGroupRequested{id});
                                              }
                                            },
                                        .behavior = engine::HitTestBehavior::translucent,
                                        .child = weak->editorPage(group)});
                                 }});
}

TarvikBottomPane::Props TarvikWorkbenchState::bottomPaneProps() {
  auto weak = weak_.weak();
  auto* tasks = tasks_.get();
  auto* preview = runPreview_.get();
  auto* commands = commands_.get();
  TarvikBottomPane::Props bottom{
      .manager = services_->terminals(),
      .runTargets = runPreview_->runTargets(),
      .onRun = [tasks, preview](const RunTarget& target) { tasks->spawn(preview->run(target)); },
      .onStopRun = [commands] { commands->stopActiveRun(); },
      .onRerun = [commands] { commands->rerunActive(); },
      .onPreview = [preview] { preview->openPreview(); },
      .verificationPane = widget().props.verificationPane,
  };
  if (services_->terminals()) bottom.onNewTerminal = [commands] { commands->openTerminal(); };
  if (auto* problems = services_->problems()) {
    bottom.problems = problems->state().entries;
    bottom.selectedProblem = problems->state().selected;
    bottom.onProblemTap = [weak](const TarvikProblemEntryRef& entry) {
      if (weak) weak->activateProblem(entry);
    };
    bottom.problemsState = problems->state();
    bottom.onProblemsEvent = [weak](ProblemsEvent event) {
      if (weak && weak->services_->problems()) weak->services_->problems()->add(std::move(event));
    };
    const auto& status = problems->state().serverStatus;
    bottom.serverStatus = BottomPaneServerStatus{.kind = WorkbenchLayoutState::serverStatusKindOf(status),
                                                 .detail = WorkbenchLayoutState::statusDetailOf(status),
                                                 .restartFailure = layout_->languageServerFailure(),
                                                 .onRestart = [commands] { commands->restartLanguageServer(); }};
  }
  return bottom;
}

engine::WidgetRef TarvikWorkbenchState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  // The first preview start is tried after every frame until it can happen.
  context.binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
    if (weak && weak->alive() && weak->runPreview_) weak->runPreview_->maybeStartChatPreview();
  });

  std::optional<WorkbenchServerCell> serverCell;
  if (auto* problems = services_->problems(); problems && services_->languageServer()) {
    serverCell = WorkbenchServerCell{.kind = WorkbenchLayoutState::serverStatusKindOf(problems->state().serverStatus)};
  }
  std::optional<std::string> saveText;
  if (auto* registry = services_->registry()) {
    const auto open = registry->openPathKeys();
    saveText = WorkbenchLayoutState::saveLabel(!services_->dirtyPathKeys().empty(), services_->lastSaveText(),
                                               !open.empty());
  }
  engine::WidgetRef gitNotice;
  if (gitController_ && gitController_->notice()) {
    std::function<awaitable<void>(std::string)> openUri;
    if (p.openAddress) {
      openUri = [open = p.openAddress](std::string address) { return openOrFail(open, std::move(address)); };
    }
    gitNotice = TarvikGitWriteNotice({.key = engine::ValueKey(std::string("tarvik.workbench.git_notice")),
                                      .controller = gitController_.get(),
                                      .openUri = std::move(openUri)});
  }

  return TarvikWorkbenchView(
      {.key = engine::ValueKey(std::string("tarvik.workbench")),
       .state = layout_.get(),
       .folderName = p.folder ? std::optional<std::string>(p.folder->filename().string()) : std::nullopt,
       .topBar = topBar(saveText),
       .menubar = kit::Menubar({.menus = buildShellMenus(*commandRegistry_)}),
       .chatSidebar = chatSidebar(),
       // Until code mode is first shown its face stays unbuilt, behind the chat face.
       .codeSidebar = layout_->codeFaceShown() ? codeSidebar() : nullptr,
       .chatArea = chatPanels_->chatArea(),
       .editorStack = layout_->codeFaceShown() ? editorStack() : nullptr,
       .sidePanel = chatPanels_->chatSidePanel(),
       .preview = runPreview_->effectivePreviewPlacement() == PreviewPlacement::tab ? engine::WidgetRef(engine::SizedBox({}))
                                                                                  : previewPanel(),
       .previewPlacement = runPreview_->effectivePreviewPlacement(),
       .bottomPane = bottomPaneProps(),
       .serverCell = serverCell,
       .lastSaveText = saveText,
       .settingsPage =
           [weak = weak_.weak()]() -> engine::WidgetRef {
             if (!weak) return engine::SizedBox({});
             return weak->settingsPage();
           },
       .gitNotice = gitNotice});
}

// --- updates, settings and preview -------------------------------------------------------

void TarvikWorkbenchState::checkForUpdates() {
  const auto& show = widget().props.updates.showDialog;
  if (!show || !alive()) return;
  auto weak = weak_.weak();
  show(context(), UpdateDialogCounts{.unsavedDocuments =
                                         [weak] {
                                           auto* registry = weak ? weak->services_->registry() : nullptr;
                                           return registry ? int(registry->dirtyPathKeys().size()) : 0;
                                         },
                                     .runningSessions =
                                         [weak] {
                                           auto* terminals = weak ? weak->services_->terminals() : nullptr;
                                           return terminals ? int(terminals->runningNames().size()) : 0;
                                         }});
}

engine::WidgetRef TarvikWorkbenchState::settingsPage() {
  const auto& p = widget().props;
  auto weak = weak_.weak();
  std::optional<std::string> shellId;
  std::optional<std::string> shellError;
  if (const auto* profile = services_->shellProfile()) {
    shellId = profile->shellId;
    shellError = profile->error;
  }
  return SettingsPage(
      {.key = engine::ValueKey(std::string("tarvik.settings.page.agents")),
       .closeOverride =
           [weak] {
             if (weak) weak->layout_->setSettingsOpen(false);
           },
       .notifications = p.notifications,
       .previewStore = PreviewSettingsStore(*p.preferences),
       .onPreviewChanged =
           [weak] {
             if (weak && weak->runPreview_) weak->tasks_->spawn(weak->runPreview_->loadPreviewDisplaySettings());
           },
       .terminalStore = TerminalSettingsStore(*p.preferences),
       .workspaceShellId = std::move(shellId),
       .shellProfileError = std::move(shellError),
       .accountView = p.accountSettings,
       .aboutView = DesktopAboutSection({.versionLabel = p.updates.versionLabel,
                                         .onManageUpdate =
                                             [weak] {
                                               if (!weak || !weak->commandRegistry_) return;
                                               const auto* command = weak->commandRegistry_->find("app.checkForUpdates");
                                               if (command && command->isEnabled()) command->invokeAllowed();
                                             },
                                         .openAddress = p.openAddress}),
       .agentsView = p.agentSettings,
       .sandboxView = p.sandboxSettings,
       .trustView = p.trustSettings});
}

engine::WidgetRef TarvikWorkbenchState::previewElsewhereNotice() {
  auto* preview = runPreview_.get();
  return engine::Builder({.builder = [preview](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox(
        {.key = engine::ValueKey(std::string("tarvik.preview.elsewhere")),
         .color = hostColor(context, CoreColorToken::surface),
         .child = engine::Center({.child = engine::Column(
                                      {.mainAxisSize = engine::MainAxisSize::min,
                                       .spacing = 12,
                                       .children = {engine::Text({.text = "프리뷰는 오른쪽 패널에서 볼 수 있습니다",
                                                                  .style = engine::TextStyle{
                                                                      .color = hostColor(context, CoreColorToken::onSurfaceVariant),
                                                                      .fontSize = 13}}),
                                                    engine::Row(
                                                        {.mainAxisSize = engine::MainAxisSize::min,
                                                         .spacing = 8,
                                                         .children = {kit::Button({.key = engine::ValueKey(std::string(
                                                                                       "tarvik.preview.show_here")),
                                                                                   .child = engine::Text({.text = "이 탭에서 보기"}),
                                                                                   .onPressed = [preview] { preview->showPreviewTab(); },
                                                                                   .variant = CoreButtonVariant::secondary,
                                                                                   .size = CoreComponentSize::sm}),
                                                                      kit::Button({.key = engine::ValueKey(std::string(
                                                                                       "tarvik.preview.show_right")),
                                                                                   .child = engine::Text({.text = "오른쪽에서 보기"}),
                                                                                   .onPressed = [preview] { preview->openPreview(); },
                                                                                   .variant = CoreButtonVariant::ghost,
                                                                                   .size = CoreComponentSize::sm})}})}})})});
  }});
}

engine::WidgetRef TarvikWorkbenchState::previewPanel() {
  const auto& p = widget().props;
  if (!p.webViewFactory) {
    return hostPlaceholder("tarvik.placeholder.preview", "미리보기", CoreColorToken::surfaceContainerHighest);
  }
  EditorPreviewTab::Props panel = runPreview_->previewPanelProps();
  panel.key = engine::ValueKey(std::string("tarvik.preview.host_panel"));
  panel.webViewFactory = p.webViewFactory;
  panel.surface = p.previewSurface;
  return engine::Builder({.builder = [panel = std::move(panel)](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox({.color = hostColor(context, CoreColorToken::surfaceContainerLow), .child = EditorPreviewTab(panel)});
  }});
}

}  // namespace tarvik
