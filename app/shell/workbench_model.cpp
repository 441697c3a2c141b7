#include "app/shell/workbench_model.hpp"

#include "app/shell/app_exit_request.hpp"
#include "app/shell/explorer_file_actions.hpp"
#include "app/shell/explorer_loads.hpp"
#include "app/shell/explorer_tree.hpp"
#include "app/shell/explorer_watch.hpp"
#include "app/shell/managed_workspace_sessions.hpp"
#include "app/shell/preview_feedback_bridge.hpp"
#include "app/shell/shell_commands.hpp"
#include "app/shell/workbench_code_panel.hpp"
#include "app/shell/workbench_commands.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workbench_run_preview.hpp"

#include "app/agent/managed_agent_host.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/search/search_bloc.hpp"
#include "app/search/tree_order_store.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_workspace_service.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/views/tarvik_command.hpp"
#include "app/workspace/git_status_service.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "app/workspace/workspace_search.hpp"

#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace tarvik {
namespace {

constexpr std::string_view kModelLogger = "tarvik.workspace";

awaitable<std::vector<std::string>> modelSearchableFiles(std::shared_ptr<WorkspaceScanner> scanner,
                                                         std::shared_ptr<IgnoreMatcher> matcher) {
  auto files = co_await searchableFiles(std::move(scanner), std::move(matcher));
  co_return files;
}

awaitable<void> modelCloseSearch(std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc) {
  // The search lives until its bloc has closed over it.
  co_await bloc->close();
  (void)search;
}

awaitable<void> modelOpenTree(platform::WeakPtr<WorkbenchModel> weak) {
  if (weak) co_await weak->openWorkspaceTree();
}

awaitable<void> modelRefreshGit(platform::WeakPtr<WorkbenchModel> weak, bool refreshWrites) {
  if (weak) co_await weak->refreshGitStatus(refreshWrites);
}

awaitable<void> modelCloseSearchStep(platform::WeakPtr<WorkbenchModel> weak, std::shared_ptr<WorkspaceSearch> search,
                                     std::shared_ptr<SearchBloc> bloc) {
  if (weak) weak->codePanel().setSearchBloc(nullptr);
  if (bloc) co_await modelCloseSearch(std::move(search), std::move(bloc));
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

WorkbenchModel::WorkbenchModel(View& view, engine::FocusNode& findFocus, engine::FocusNode& editorFocus)
    : view_(view), findFocus_(findFocus), editorFocus_(editorFocus) {
  const auto& p = props();
  if (!p.clock) throw platform::ArgumentError("clock", "is required");
  if (!p.contracts) throw platform::ArgumentError("contracts", "is required");
  if (!p.preferences) throw platform::ArgumentError("preferences", "is required");
  tasks_ = std::make_unique<platform::TaskSet>(p.executor, std::string(kModelLogger));
  makeLayout();
  makeServices();
  makeExplorer();
  makeCodePanel();
  makeChatPanels();
  makeRunPreview();
  makeCommands();
}

WorkbenchModel::~WorkbenchModel() = default;

void WorkbenchModel::changed() {
  if (alive()) view_.modelChanged();
}

bool WorkbenchModel::localWorkAllowed() const {
  const auto& allowed = props().localWorkAllowed;
  return !allowed || allowed();
}

// --- making the pieces ------------------------------------------------------------------

void WorkbenchModel::makeLayout() {
  auto weak = weak_.weak();
  layout_ = std::make_unique<WorkbenchLayoutState>(
      props().initialMode,
      [weak](bool collapsed) {
        if (weak && weak->props().sidebarCollapsedChanged) weak->props().sidebarCollapsedChanged(collapsed);
      },
      [weak] {
        if (weak && weak->runPreview_) weak->runPreview_->openPreview();
      });
  layoutListener_ = layout_->addListener([weak] {
    if (weak) weak->changed();
  });
}

void WorkbenchModel::makeServices() {
  const auto& p = props();
  auto weak = weak_.weak();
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
            if (weak) weak->tasks_->spawn(modelRefreshGit(weak, true));
          },
      .closeAppFeatures = p.closeAppFeatures,
      .changed =
          [weak] {
            if (!weak) return;
            weak->attachServiceListeners();
            weak->changed();
          },
      .cancelSearches =
          [weak] {
            if (!weak) return modelCloseSearchStep(weak, nullptr, nullptr);
            return modelCloseSearchStep(weak, weak->search_, weak->searchBloc_);
          },
      .openProblem =
          [weak](TarvikProblemEntryRef entry, std::function<bool()> isCurrent) {
            if (!weak) return [](bool none) -> awaitable<bool> { co_return none; }(false);
            return weak->view_.openProblem(std::move(entry), std::move(isCurrent));
          },
      .closes = p.closes,
  });
  history_ = std::make_unique<TarvikMonacoHistoryHandoff>(p.executor, *p.clock);
}

void WorkbenchModel::makeExplorer() {
  const auto& p = props();
  auto weak = weak_.weak();
  loads_ = std::make_unique<ExplorerLoads>(p.executor, *p.clock);
  tree_ = std::make_unique<ExplorerTree>(ExplorerTree::Options{.loads = loads_.get(), .rebuilt = [weak] {
    if (!weak) return;
    if (weak->services_) weak->tasks_->spawn(modelRefreshGit(weak, true));
    if (weak->findsNames()) weak->ensureFileIndex();
  }});
  treeListener_ = tree_->addListener([weak] {
    if (!weak) return;
    weak->watchExplorerFolders();
    weak->changed();
  });
  loadsListener_ = loads_->addListener([weak] {
    if (weak) weak->changed();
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
}

void WorkbenchModel::makeCodePanel() {
  const auto& p = props();
  auto weak = weak_.weak();
  auto* services = services_.get();
  codePanel_ = std::make_unique<WorkbenchCodePanel>(WorkbenchCodePanel::Options{
      .executor = p.executor,
      .folder = p.folder,
      .session = [services] { return services->session(); },
      .registry = [services] { return services->registry(); },
      .save = [services](std::string pathKey) { return services->save(std::move(pathKey)); },
      .refreshGitStatus =
          [weak] {
            if (weak) weak->tasks_->spawn(modelRefreshGit(weak, true));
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
    if (weak) weak->changed();
  });
}

void WorkbenchModel::makeChatPanels() {
  auto weak = weak_.weak();
  auto* services = services_.get();
  chatPanels_ = std::make_unique<WorkbenchChatPanels>(WorkbenchChatPanels::Options{
      .folder = props().folder,
      .layout = layout_.get(),
      .mounted = [weak] { return weak && weak->alive(); },
      .sessions = [weak]() -> ManagedWorkspaceSessions* {
        const auto& get = weak ? weak->props().managedSessions : nullptr;
        return get ? get() : nullptr;
      },
      .managedStartAllowed = [weak] {
        if (!weak || !weak->alive()) return false;
        const auto& allowed = weak->props().managedStartAllowed;
        return allowed && allowed();
      },
      .startFromChatArea = [weak] {
        if (weak && weak->props().startManagedFromChat) weak->props().startManagedFromChat();
      },
      .startFromCodePanel = [weak] {
        if (weak && weak->props().startManagedFromCodePanel) weak->props().startManagedFromCodePanel();
      },
      .addProject = [weak] {
        if (weak && weak->props().openFolder) weak->props().openFolder();
      },
      .editorSession = [services] { return services->session(); },
      .registry = [services] { return services->registry(); },
      .managedChat = [view = &view_](ManagedChatViewInputs in) { return view->managedChat(std::move(in)); },
      .builderChat = [view = &view_](const std::filesystem::path& folder, std::function<bool()> mayApply) {
        return view->builderChat(folder, std::move(mayApply));
      },
      .taskSlot = [weak]() -> RenewalTaskController* {
        if (!weak || !weak->alive()) return nullptr;
        return weak->view_.taskSlot();
      },
      .reviewPage = [view = &view_](ManagedReviewPageInputs in) { return view->reviewPage(std::move(in)); },
      .navigate = [weak](RenewalDestination destination) {
        if (weak) weak->view_.navigate(destination);
      },
      .projectName = [weak]() -> std::optional<std::string> {
        if (!weak || !weak->props().projectName) return std::nullopt;
        return weak->props().projectName();
      },
      .activeBuilderSessionId = [weak]() -> std::optional<std::string> {
        if (!weak || !weak->props().activeBuilderSessionId) return std::nullopt;
        return weak->props().activeBuilderSessionId();
      },
  });
}

void WorkbenchModel::makeRunPreview() {
  const auto& p = props();
  auto weak = weak_.weak();
  auto* services = services_.get();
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
            if (weak) weak->view_.revealLocation(std::move(path), line, column);
          },
      .copyAnnotations =
          [weak](const std::vector<PreviewAnnotation>& annotations, const PreviewScreenInfo& screen) {
            if (!weak || !weak->alive()) return;
            weak->view_.copyText(PreviewFeedbackBridge::text(annotations, screen));
          },
      .addFeedbackToChat =
          [weak](const std::filesystem::path& folder, const std::vector<PreviewAnnotation>& annotations,
                 const PreviewScreenInfo& screen) -> std::optional<std::string> {
            if (!weak || !weak->alive()) return WorkbenchRunPreview::kChatNeedsFolder;
            return weak->addFeedbackToChat(folder, annotations, screen);
          },
      .changed =
          [weak] {
            if (weak) weak->changed();
          },
  });
}

void WorkbenchModel::makeCommands() {
  const auto& p = props();
  auto weak = weak_.weak();
  std::function<void()> requestExit = p.requestExit;
  if (!requestExit && p.exitRequest) requestExit = [exit = p.exitRequest] { exit->request(); };
  commands_ = std::make_unique<WorkbenchCommands>(
      *services_, *layout_,
      WorkbenchCommandHooks{
          .openFolder = p.openFolder,
          .closeFolder = p.closeFolder,
          .requestExit = std::move(requestExit),
          .checkForUpdates =
              [weak] {
                if (weak) weak->view_.checkForUpdates();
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
                if (weak) weak->view_.focusExplorer();
              },
          .askCloseDirtyTab =
              [weak](const std::string& pathKey, const std::string& title) {
                if (weak && weak->alive()) weak->view_.askCloseDirtyTab(pathKey, title);
              },
      });
  commandRegistry_ = buildShellCommands([weak](const std::string& id) { return weak && localCommandAllowed(id, weak->localWorkAllowed()); },
                                        commands_->handlers());
}

// --- lifetime ---------------------------------------------------------------------------

void WorkbenchModel::start() {
  // The services start in order; the tree load runs beside them.
  services_->start();
  attachServiceListeners();
  if (!props().folder) return;
  tasks_->spawn([](platform::WeakPtr<WorkbenchModel> w, WorkbenchServices* s) -> awaitable<void> {
    co_await s->opened();
    if (!w) co_return;
    w->attachServiceListeners();
    w->changed();
  }(weak_.weak(), services_.get()));
  tasks_->spawn(modelOpenTree(weak_.weak()));
}

void WorkbenchModel::viewUpdated(const WorkbenchProps& old) {
  if (old.builderSessions != props().builderSessions) builderSessionsListener_ = {};
  attachServiceListeners();
  // Another folder under the same view: its git controller belongs to the old one.
  if (old.folder != props().folder) replaceGitController(nullptr);
  chatPanels_->setFolder(props().folder);
}

void WorkbenchModel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  weak_.invalidate();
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
    // The bloc closes over its search after the model is gone, to its end: on the owner's
    // closes, else on the model's own tasks.
    platform::TaskSet& closes = props().closes ? *props().closes : *tasks_;
    closes.spawn(platform::runUncancellable(modelCloseSearch(std::move(search_), std::move(searchBloc_))));
  }
  if (explorerWatch_) explorerWatch_->dispose();
  if (tree_) tree_->dispose();
  if (services_) services_->dispose();
}

void WorkbenchModel::attachServiceListeners() {
  auto weak = weak_.weak();
  auto again = [weak] {
    if (weak) weak->changed();
  };
  if (!sessionListener_.active() && services_->session()) {
    sessionListener_ = services_->session()->listen([again](const EditorSessionState&) { again(); });
  }
  if (!registryListener_.active() && services_->registry()) registryListener_ = services_->registry()->addListener(again);
  if (!terminalsListener_.active() && services_->terminals()) terminalsListener_ = services_->terminals()->addListener(again);
  if (!problemsListener_.active() && services_->problems()) problemsListener_ = services_->problems()->addListener(again);
  if (auto* store = props().builderSessions; store && !builderSessionsListener_.active()) {
    builderSessionsListener_ = store->addListener(again);
  }
  if (!diagnosticsListener_.active()) {
    if (auto* sink = dynamic_cast<TarvikDiagnosticsSink*>(&props().contracts->get<DiagnosticsSink>())) {
      diagnosticsListener_ = sink->addListener(again);
    }
  }
}

// --- explorer ---------------------------------------------------------------------------

awaitable<void> WorkbenchModel::openWorkspaceTree() {
  const auto folder = props().folder;
  if (!folder || !loads_) co_return;
  // Named before the wait: a temporary lambda inside a co_await expression is destroyed
  // twice by this compiler.
  ExplorerLoads::TreeRead read = [weak = weak_.weak(), root = *folder](std::uint64_t generation) {
    return readWorkspaceTree(weak, root, generation);
  };
  co_await loads_->openWorkspaceTree(std::move(read));
}

awaitable<void> WorkbenchModel::readWorkspaceTree(platform::WeakPtr<WorkbenchModel> weak,
                                                  std::filesystem::path folder, std::uint64_t generation) {
  if (!weak) co_return;
  // These outlive the workbench; the view's own inputs may change while a step waits.
  const auto& props = weak->props();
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
    platform::logWarning(kModelLogger, std::string("the tree order could not be opened: ") + error.what());
    orderUnavailable = true;
  }
  auto current = [&] { return weak && weak->alive() && weak->loads_->isCurrentTreeLoad(generation); };
  if (!current()) co_return;

  auto scanner = std::make_shared<WorkspaceScanner>(folder);
  auto& self = *weak;
  self.loads_->clearTreeLoadError();
  self.tree_->setIgnoreMatcher(matcher);
  auto search = std::make_shared<WorkspaceSearch>(
      executor, [scanner, matcher] { return modelSearchableFiles(scanner, matcher); }, folder);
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
  auto onWritten = [weak]() { return modelRefreshGit(weak, false); };
  weak->replaceGitController(std::make_unique<GitWorkspaceController>(
      executor, std::make_unique<GitWorkspaceService>(launcher, clock, folder), std::move(canWrite),
      std::move(onWritten)));
  co_await refreshGit(weak, true);
  if (weak && weak->findsNames()) weak->ensureFileIndex();
}

std::optional<std::string> WorkbenchModel::addFeedbackToChat(const std::filesystem::path& folder,
                                                             const std::vector<PreviewAnnotation>& annotations,
                                                             const PreviewScreenInfo& screen) {
  const auto& p = props();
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
    platform::logWarning(kModelLogger, std::string("the builder chat could not take the feedback: ") + error.what());
    return kFeedbackChatUnavailable;
  }
  return std::nullopt;
}

void WorkbenchModel::watchExplorerFolders() {
  if (!explorerWatch_ || disposed_) return;
  std::set<std::string> folders;
  if (const auto* outline = tree_->outline()) folders = outline->expandedPaths();
  explorerWatch_->watchFolders(folders);
}

awaitable<void> WorkbenchModel::refreshTreeFromDisk(platform::WeakPtr<WorkbenchModel> weak) {
  if (!weak || !weak->alive() || !weak->tree_->outline() || !weak->tree_->scanner()) co_return;
  try {
    co_await weak->tree_->refreshTreeAfterFileAction();
  } catch (const std::exception& error) {
    // The tree stays as it was; the next change or the refresh button tries again.
    if (platform::isCancellation(std::current_exception())) throw;
    platform::logWarning(kModelLogger, std::string("the explorer could not follow the folder: ") + error.what());
  }
}

void WorkbenchModel::replaceSearch(std::shared_ptr<WorkspaceSearch> search, std::shared_ptr<SearchBloc> bloc) {
  auto oldSearch = std::move(search_);
  auto oldBloc = std::move(searchBloc_);
  search_ = std::move(search);
  searchBloc_ = std::move(bloc);
  codePanel_->setSearchBloc(searchBloc_.get());
  if (oldBloc) tasks_->spawn(modelCloseSearch(std::move(oldSearch), std::move(oldBloc)));
}

void WorkbenchModel::replaceGitController(std::unique_ptr<GitWorkspaceController> controller) {
  gitListener_ = {};
  if (codePanel_) codePanel_->setGitController(controller.get());
  if (gitController_) gitController_->dispose();
  gitController_ = std::move(controller);
  if (gitController_) {
    gitListener_ = gitController_->addListener([weak = weak_.weak()] {
      if (weak) weak->changed();
    });
  }
  if (codePanel_ && !disposed_) codePanel_->setHasGitStatusService(gitStatusService_ != nullptr);
}

awaitable<void> WorkbenchModel::refreshGitStatus(bool refreshWrites) {
  return refreshGit(weak_.weak(), refreshWrites);
}

awaitable<void> WorkbenchModel::refreshGit(platform::WeakPtr<WorkbenchModel> weak, bool refreshWrites) {
  if (!weak || !weak->alive() || !weak->gitStatusService_) co_return;
  auto service = weak->gitStatusService_;
  const auto generation = ++weak->gitGeneration_;
  weak->codePanel_->setGitStatus(weak->gitStatus_, true);
  weak->changed();
  auto status = co_await service->read();
  auto branch = co_await service->readBranch();
  if (!weak || !weak->alive() || generation != weak->gitGeneration_) co_return;
  weak->changeBadges_ = changeBadgesOf(status);
  weak->gitStatus_ = status;
  weak->gitBranch_ = std::move(branch);
  weak->codePanel_->setGitStatus(std::move(status), false);
  weak->changed();
  if (refreshWrites && weak->layout_->navigationTab() == NavigationTab::sourceControl && weak->gitController_) {
    co_await weak->gitController_->refresh();
  }
}

void WorkbenchModel::onNodeSelected(const views::TarvikTreeNode& node) {
  tree_->setSelectedPath(node.path);
  if (node.kind != views::TarvikNodeKind::file) return;
  if (auto* session = services_->session()) session->add(OpenDocumentRequested{node.path, node.name()});
}

bool WorkbenchModel::findsNames() const {
  return layout_->explorerMode() == ExplorerFindMode::name && !blank(codePanel_->findController().text());
}

void WorkbenchModel::ensureFileIndex() {
  auto scanner = tree_->scanner();
  auto matcher = tree_->ignoreMatcher();
  if (!scanner || !matcher) return;
  loads_->ensureFileIndex([scanner, matcher] { return modelSearchableFiles(scanner, matcher); });
}

const std::shared_ptr<const FileNameIndex>& WorkbenchModel::explorerFileIndex() {
  return explorerIndex_.update(loads_->fileIndex(), loads_->fileIndexGeneration());
}

void WorkbenchModel::onFindChanged(const std::string& text) {
  if (auto* bloc = codePanel_->searchBloc()) codePanel_->onSearchEvent(*bloc, SearchQueryChanged{text});
  if (!blank(text)) {
    ensureFileIndex();
  } else {
    loads_->invalidateFileIndex();
  }
}

}  // namespace tarvik
