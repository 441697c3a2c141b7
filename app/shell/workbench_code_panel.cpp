#include "app/shell/workbench_code_panel.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/search/search_bloc.hpp"
#include "app/search/search_panel.hpp"
#include "app/search/search_results.hpp"
#include "app/search/search_view_support.hpp"
#include "app/shell/workbench_services.hpp"
#include "app/source_control/source_control_panel.hpp"
#include "app/views/agent_file_marks.hpp"
#include "app/views/file_tree_outline.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/overlay/popover.hpp"

#include "engine/widgets/basic.hpp"

#include <system_error>

namespace tarvik {

namespace {

/// The editor's title of a result file: its name after the last "/".
std::string workbenchCodePanelTitle(const std::string& path) { return views::TarvikTreeNode{.path = path}.name(); }

}  // namespace

WorkbenchCodePanel::WorkbenchCodePanel(Options options)
    : options_(std::move(options)),
      sourceControlMenu_(std::make_unique<kit::PopoverController>()),
      tasks_(options_.executor, "tarvik.workspace") {}

WorkbenchCodePanel::~WorkbenchCodePanel() = default;

void WorkbenchCodePanel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  tasks_.cancelAll();
  searchBloc_ = nullptr;
  gitController_ = nullptr;
  ChangeNotifier::dispose();
}

void WorkbenchCodePanel::setSearchBloc(SearchBloc* bloc) {
  if (bloc == searchBloc_) return;
  searchBloc_ = bloc;
  notifyListeners();
}

void WorkbenchCodePanel::setHasGitStatusService(bool has) {
  if (has == hasGitStatusService_) return;
  hasGitStatusService_ = has;
  notifyListeners();
}

void WorkbenchCodePanel::setGitController(GitWorkspaceController* controller) {
  if (controller == gitController_) return;
  gitController_ = controller;
  notifyListeners();
}

void WorkbenchCodePanel::setGitStatus(std::optional<GitStatus> status, bool loading) {
  if (status == gitStatus_ && loading == gitStatusLoading_) return;
  gitStatus_ = std::move(status);
  gitStatusLoading_ = loading;
  notifyListeners();
}

void WorkbenchCodePanel::dismissReplaceFailures() {
  if (replaceFailures_.empty()) return;
  replaceFailures_.clear();
  notifyListeners();
}

void WorkbenchCodePanel::selectCodePanelTab(NavigationTab tab) {
  if (tab != navigationTab_) {
    navigationTab_ = tab;
    notifyListeners();
  }
  // The change list may be stale whenever the tab is shown, not only when it is new.
  if (tab == NavigationTab::sourceControl && options_.refreshGitStatus) options_.refreshGitStatus();
}

void WorkbenchCodePanel::onSearchEvent(SearchBloc& bloc, SearchEvent event) {
  if (std::holds_alternative<SearchCleared>(event)) findController_.clear();
  bloc.add(std::move(event));
}

void WorkbenchCodePanel::clearSearch(SearchBloc& bloc) { onSearchEvent(bloc, SearchCleared{}); }

bool WorkbenchCodePanel::searchHitExists(const std::string& path) const {
  if (!options_.folder) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(*options_.folder / path, error);
}

awaitable<bool> WorkbenchCodePanel::openSearchHit(SearchHit hit) {
  EditorSessionBloc* session = options_.session ? options_.session() : nullptr;
  if (!session) co_return false;
  const auto name = workbenchCodePanelTitle(hit.path);
  co_return co_await session->openDocument(name, hit.path, EditorSessionBloc::Reveal{.line = hit.line, .column = hit.column});
}

awaitable<void> WorkbenchCodePanel::replaceAll(SearchBloc& bloc, SearchState state) {
  EditorSessionBloc* session = options_.session ? options_.session() : nullptr;
  DocumentBufferRegistry* registry = options_.registry ? options_.registry() : nullptr;
  // The press may have come from a bloc an earlier tree load replaced.
  if (!session || !registry || &bloc != searchBloc_) co_return;
  auto paths = bloc.collector().pathKeys();
  auto pattern = searchPatternOf(state.isRegex, state.matchCase, state.query, state.wholeWord);
  auto alive = weak_.weak();
  // The ports re-ask the host on every call: the folder may close while the files are
  // worked through, and a gone session then fails the file rather than being touched.
  ReplaceAllPorts ports{
      .find = [alive](const std::string& path) -> std::shared_ptr<EditorDocument> {
        DocumentBufferRegistry* r = alive && alive->options_.registry ? alive->options_.registry() : nullptr;
        return r ? r->find(path) : nullptr;
      },
      .open = [alive](const std::string& path) -> awaitable<bool> {
        EditorSessionBloc* s = alive && alive->options_.session ? alive->options_.session() : nullptr;
        if (!s) co_return false;
        co_return co_await s->openDocument(workbenchCodePanelTitle(path), path, std::nullopt, /*preferExisting=*/true);
      },
      .save = [alive](const std::string& path) -> awaitable<HumanWriteResult> {
        if (!alive || !alive->options_.save) {
          co_return HumanWriteFailed{HumanWriteRefusal::invalidPath, WorkbenchServices::kNoWorkspaceMessage};
        }
        const auto save = alive->options_.save;
        co_return co_await save(path);
      },
  };
  auto report = co_await replaceAllInBuffers(std::move(ports), std::move(paths), std::move(pattern), state.preserveCase,
                                             replaceController_.text());
  if (!alive || disposed_) co_return;
  if (options_.mounted && !options_.mounted()) co_return;
  replaceFailures_ = std::move(report.failures);
  notifyListeners();
  // The files changed under the last run's hits: a fresh run shows what the folder holds now.
  if (&bloc == searchBloc_) onSearchEvent(bloc, SearchRequested{});
}

awaitable<void> WorkbenchCodePanel::runReplaceAll(platform::WeakPtr<WorkbenchCodePanel> weak, SearchBloc* bloc,
                                                  SearchState state) {
  // A spawned task starts later: the panel may be gone by then.
  if (!weak) co_return;
  co_await weak->replaceAll(*bloc, std::move(state));
}

void WorkbenchCodePanel::openChangedFile(const std::string& path) {
  if (options_.onNodeSelected) options_.onNodeSelected(views::TarvikTreeNode{.path = path, .kind = views::TarvikNodeKind::file});
}

engine::WidgetRef WorkbenchCodePanel::searchQueryField() {
  if (!searchBloc_) return nullptr;
  return engine::ListenableBuilder(
      {.listenable = searchBloc_,
       .builder = [this, bloc = searchBloc_](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
         if (bloc != searchBloc_) return engine::SizedBox({});
         return TarvikSearchPanel({.state = bloc->state(),
                                   .onEvent = [this, bloc](SearchEvent event) { onSearchEvent(*bloc, std::move(event)); },
                                   .queryController = &findController_,
                                   .showQueryField = true,
                                   .queryFocusNode = options_.findFocusNode,
                                   .placeholder = "내용 찾기",
                                   .part = SearchPanelPart::queryField});
       }});
}

engine::WidgetRef WorkbenchCodePanel::searchPanel() {
  if (!searchBloc_) return nullptr;
  SearchBloc* bloc = searchBloc_;
  return engine::ListenableBuilder(
      {.listenable = bloc,
       .builder = [this, bloc](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
         if (bloc != searchBloc_) return engine::SizedBox({});
         const SearchState state = bloc->state();
         auto alive = weak_.weak();
         engine::WidgetRef panel = TarvikSearchPanel(
             {.state = state,
              .onEvent = [this, bloc](SearchEvent event) { onSearchEvent(*bloc, std::move(event)); },
              .queryController = &findController_,
              .replaceController = &replaceController_,
              .excludesController = &excludeController_,
              .onReplaceAll = [alive, bloc, state] {
                if (alive) alive->tasks_.spawn(runReplaceAll(alive, bloc, state));
              },
              .replaceFailures = replaceFailures_,
              .onDismissFailures = [this] { dismissReplaceFailures(); },
              .showQueryField = false,
              .placeholder = "검색",
              .part = SearchPanelPart::whole});
         auto open = [alive](SearchHit hit) -> awaitable<bool> {
           if (!alive) co_return false;
           co_return co_await alive->openSearchHit(std::move(hit));
         };
         engine::WidgetRef results = TarvikSearchResults(
             {.collector = &bloc->collector(),
              .state = state,
              .hitExists = [alive](std::string path) -> awaitable<bool> { co_return alive && alive->searchHitExists(path); },
              .onPreview = [this, open](const SearchHit& hit) {
                tasks_.spawn([](auto open, SearchHit hit) -> awaitable<void> { co_await open(std::move(hit)); }(open, hit));
              },
              .onOpen = open,
              .onClear = [this, bloc] { clearSearch(*bloc); },
              .listFocusNode = &resultsFocus_,
              .editorFocusNode = options_.editorFocusNode});
         return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 0), .child = std::move(panel)}),
                                             engine::Expanded({.child = std::move(results)})}});
       }});
}

engine::WidgetRef WorkbenchCodePanel::sourceControlMenu() {
  std::vector<kit::MenuEntry> items;
  for (const auto tab : {NavigationTab::explore, NavigationTab::tasks}) {
    const std::string name(platform::enumValueName(tab));
    items.push_back(kit::MenuEntry{
        .label = std::string(navigationTabLabel(tab)),
        .icon = engine::WidgetRef(kit::Icon({.key = search_view::key("tarvik.source_control.open." + name),
                                             .name = {"lucide", std::string(navigationTabIcon(tab))}})),
        .onSelected = std::make_shared<const std::function<void()>>([alive = weak_.weak(), tab] {
          if (alive) alive->selectCodePanelTab(tab);
        })});
  }
  return kit::DropdownMenu({.child = engine::Builder({.builder = [menu = sourceControlMenu_.get()](engine::BuildContext& context) {
                              return search_view::iconAction(context, {.key = "tarvik.source_control.more",
                                                                       .glyph = "ellipsis",
                                                                       .label = "소스 제어 메뉴",
                                                                       .onPressed = [menu] { menu->toggle(); },
                                                                       .side = 32,
                                                                       .iconSize = 16});
                            }}),
                            .items = std::move(items),
                            .controller = sourceControlMenu_.get()});
}

engine::WidgetRef WorkbenchCodePanel::gitPanel() {
  auto onOpen = [alive = weak_.weak()](const std::string& path) {
    if (alive) alive->openChangedFile(path);
  };
  auto selected = options_.selectedPath ? options_.selectedPath() : std::nullopt;
  auto refresh = options_.refreshGitStatus;
  if (!gitController_) {
    return TarvikSourceControlPanel({.status = gitStatus_,
                                     .busy = gitStatusLoading_,
                                     .onRefresh = hasGitStatusService_ ? refresh : std::function<void()>(),
                                     .onOpen = std::move(onOpen),
                                     .selectedPath = std::move(selected),
                                     .title = "소스 제어",
                                     .actions = {sourceControlMenu()}});
  }
  DocumentBufferRegistry* registry = options_.registry ? options_.registry() : nullptr;
  return TarvikGitWorkspacePanel({.controller = gitController_,
                                  .status = gitStatus_,
                                  .onRefresh = refresh ? refresh : [] {},
                                  .onOpen = std::move(onOpen),
                                  .selectedPath = std::move(selected),
                                  .unsavedCount = registry ? static_cast<int>(registry->dirtyPathKeys().size()) : 0,
                                  .actions = {sourceControlMenu()}});
}

engine::WidgetRef WorkbenchCodePanel::taskInspector() { return views::TarvikTaskInspector(); }

}  // namespace tarvik
