#include "app/main_window/renewal_apps_page.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/main_window/renewal_apps_table.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/projects/project_path_rules.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

engine::Key appsPageKey(std::string name) { return engine::ValueKey(std::move(name)); }

/// The window's operations the page needs, copied out of the build's arguments so that
/// callbacks that run later never read the build's inputs.
struct AppsPageActions {
  RenewalShellPageArgs args;
  std::optional<std::string> folder;
  std::function<awaitable<bool>(std::string)> onSelectProject;
  std::function<awaitable<bool>()> onAddProject;
  std::function<awaitable<bool>(std::string)> onPreviewProject;
  std::function<void(std::string)> onRemoveProject;
  std::function<awaitable<void>(std::string, std::string)> onRenameProject;
  /// The window's root navigator, which runs what the page starts: an open, an add or a
  /// dialog outlives the page it was started from.
  engine::NavigatorState* navigator = nullptr;

  void start(awaitable<void> task) const {
    if (navigator) navigator->start(std::move(task));
  }

  bool mounted() const { return args.mounted && args.mounted(); }

  void open(const std::string& path) const {
    if (args.selectApp) args.selectApp(path);
  }

  void launch(const std::string& path) const {
    if (args.pendingAgentTeamPath) return;
    if (folder && isSameProjectPath(*folder, path)) {
      args.go(RenewalDestination::agentTeam);
      return;
    }
    args.setPendingAgentTeamPath(path);
    start([](AppsPageActions self, std::string path) -> awaitable<void> {
      bool opened = false;
      try {
        if (self.onSelectProject) opened = co_await self.onSelectProject(path);
      } catch (...) {
        self.args.setPendingAgentTeamPath(std::nullopt);
        throw;
      }
      // Opened: the window shows the agent-team page once the folder has changed.
      if (!opened) self.args.setPendingAgentTeamPath(std::nullopt);
    }(*this, path));
  }

  void details(const std::string& path) const { args.setDetailProjectPath(path); }

  void addProject() const {
    start([](AppsPageActions self) -> awaitable<void> {
      if (!self.onAddProject) co_return;
      const bool buildByChat = co_await self.onAddProject();
      if (buildByChat && self.mounted()) self.args.go(RenewalDestination::newApp);
    }(*this));
  }

  void newApp() const { args.go(RenewalDestination::newApp); }

  void rename(engine::BuildContext& context, const ProjectEntry& entry) const {
    auto rename = onRenameProject;
    const std::string path = entry.path;
    AppRenameSave save = [rename, path](std::string name) -> awaitable<void> {
      if (!rename) throw platform::StateError("앱 이름을 저장하지 못했습니다. 다시 시도해 주세요.");
      co_await rename(path, std::move(name));
    };
    start(showProjectRenameDialog(context, entry, std::move(save)));
  }

  void remove(const std::string& path) const {
    if (onRemoveProject) onRemoveProject(path);
  }

  void preview(const std::string& path) const {
    start([](AppsPageActions self, std::string path) -> awaitable<void> {
      if (!self.onPreviewProject) co_return;
      const bool shown = co_await self.onPreviewProject(path);
      if (shown && self.mounted()) self.args.go(RenewalDestination::workbench);
    }(*this, path));
  }
};

engine::WidgetRef appsSearchField(const RenewalShellPageArgs& args) {
  return engine::DefaultTextEditingShortcuts({.child = kit::TextField({.key = appsPageKey("renewal.apps.search"),
                         .initialValue = args.query,
                         .hintText = std::string("앱 이름, 세션 이름 검색"),
                         .prefix = kit::Icon({.name = IconName{"lucide", "search"},
                                              .style = CoreIconStyle{.size = 16}}),
                         .onChanged = [setQuery = args.setQuery](const std::string& text) {
                           if (setQuery) setQuery(text);
                         }})});
}

engine::WidgetRef appsEmptyState(const AppsPageActions& actions) {
  return renewalPanel(
      engine::Center(
          {.child = engine::Column(
               {.key = appsPageKey("renewal.apps.empty"),
                .mainAxisSize = engine::MainAxisSize::min,
                .crossAxisAlignment = engine::CrossAxisAlignment::center,
                .spacing = 10,
                .children = {renewalText("아직 앱이 없어요", {.size = 20,
                                                            .textAlign = engine::TextAlign::center,
                                                            .weight = engine::FontWeight::w700}),
                             renewalText("폴더를 열거나, URL 에서 복제하거나, 말로 새로 만들 수 있어요",
                                         {.color = RenewalTokens::secondaryText,
                                          .maxLines = std::nullopt,
                                          .textAlign = engine::TextAlign::center}),
                             engine::SizedBox({.height = 8}),
                             engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                          .spacing = 8,
                                          .children = {renewalButton("앱 추가", [actions] { actions.addProject(); },
                                                                     {.key = appsPageKey("renewal.apps.empty.add")}),
                                                       renewalButton("새 앱 만들기", [actions] { actions.newApp(); },
                                                                     {.key = appsPageKey("renewal.apps.empty.create"),
                                                                      .primary = true})}})}})}),
      {.radius = 20});
}

engine::WidgetRef appsDetail(engine::BuildContext& context, const RenewalAppsPage::Props& props,
                             const AppsPageActions& actions, const ProjectEntry& entry) {
  const RenewalShellInputs& inputs = *props.args.inputs;
  std::vector<RenewalSession> sessions;
  for (const auto& session : inputs.sessions) {
    if (isSameProjectPath(session.projectPath, entry.path)) sessions.push_back(session);
  }
  const std::string path = entry.path;
  auto go = props.args.go;
  std::function<engine::WidgetRef(engine::BuildContext&)> screens;
  if (inputs.screenGalleryBuilder) {
    screens = [builder = inputs.screenGalleryBuilder, entry](engine::BuildContext& c) { return builder(c, entry); };
  }
  std::function<engine::WidgetRef(engine::BuildContext&)> preview;
  if (inputs.screenPreviewBuilder) {
    preview = [builder = inputs.screenPreviewBuilder, entry](engine::BuildContext& c) { return builder(c, entry); };
  }
  engine::BuildContext* page = &context;
  return RenewalProjectDetail({.key = appsPageKey(path),
                               .entry = entry,
                               .sessions = std::move(sessions),
                               .onBack = [go] { go(RenewalDestination::apps); },
                               .onOpen = [actions, path] { actions.open(path); },
                               .onLaunch = [actions, path] { actions.launch(path); },
                               .onOpenSession = props.args.openSession,
                               .onShowBoard = [go] { go(RenewalDestination::board); },
                               .onRename = [actions, page, entry] { actions.rename(*page, entry); },
                               .onRemove = [actions, path] { actions.remove(path); },
                               .screens = std::move(screens),
                               .onPreview = [actions, path] { actions.preview(path); },
                               .deployments = inputs.deployments,
                               .onShowDeployments = [go] { go(RenewalDestination::deploy); },
                               .preview = std::move(preview),
                               .views = props.detailViews});
}

}  // namespace

engine::WidgetRef RenewalAppsPage::build(engine::BuildContext& context) const {
  const RenewalShellInputs& inputs = *props.args.inputs;
  AppsPageActions actions{.args = props.args,
                          .folder = inputs.folder,
                          .onSelectProject = inputs.onSelectProject,
                          .onAddProject = inputs.onAddProject,
                          .onPreviewProject = inputs.onPreviewProject,
                          .onRemoveProject = inputs.onRemoveProject,
                          .onRenameProject = inputs.onRenameProject,
                          .navigator = engine::Navigator::maybeOf(context, true)};

  if (props.args.detailProjectPath) {
    for (const auto& entry : inputs.projects) {
      if (entry.path == *props.args.detailProjectPath) return appsDetail(context, props, actions, entry);
    }
  }

  const std::size_t count = inputs.projects.size();
  const std::string label = inputs.workspaceName ? *inputs.workspaceName : std::string("로컬 워크스페이스");
  const std::string subtitle = label + " · " + std::to_string(count) + "개";
  engine::BuildContext* page = &context;
  RenewalProjectsTable::Props table{
      .entries = inputs.projects,
      .query = props.args.query,
      .openPath = inputs.folder,
      .onOpen = [actions](const std::string& path) { actions.open(path); },
      .onLaunch = [actions](const std::string& path) { actions.launch(path); },
      .onDetails = [actions](const std::string& path) { actions.details(path); },
      .onRename = [actions, page](const ProjectEntry& entry) { actions.rename(*page, entry); },
      .onRemove = [actions](const std::string& path) { actions.remove(path); },
      .revealFolder = props.revealFolder};
  const RenewalShellPageArgs args = props.args;

  return engine::LayoutBuilder({.builder = [=](engine::BuildContext&, const engine::BoxConstraints& constraints) {
    const bool searchInHeader = count >= 1 && constraints.maxWidth >= kRenewalAppsHeaderSearchWidth;
    engine::WidgetList headerActions;
    if (searchInHeader) headerActions.push_back(engine::SizedBox({.width = 280, .child = appsSearchField(args)}));
    headerActions.push_back(renewalButton("폴더 추가", [actions] { actions.addProject(); },
                                          {.key = appsPageKey("renewal.apps.add")}));
    headerActions.push_back(renewalButton("새 앱 만들기", [actions] { actions.newApp(); },
                                          {.key = appsPageKey("renewal.apps.create"), .primary = true}));

    engine::WidgetList children{renewalPageHeader("앱", subtitle, std::move(headerActions))};
    if (count >= 1 && !searchInHeader) children.push_back(appsSearchField(args));
    if (count >= 1) {
      children.push_back(engine::Flexible({.child = RenewalProjectsTable(table)}));
    } else {
      children.push_back(engine::Expanded({.child = appsEmptyState(actions)}));
    }
    return engine::Padding({.padding = engine::EdgeInsets::all(28),
                            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                     .spacing = 20,
                                                     .children = std::move(children)})});
  }});
}

}  // namespace tarvik
