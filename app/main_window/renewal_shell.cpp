#include "app/main_window/renewal_shell.hpp"

#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_sidebar.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/main_window/renewal_title_bar.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <algorithm>

namespace tarvik {

namespace {

engine::Key renewalShellKey(std::string name) { return engine::ValueKey(std::move(name)); }

struct RenewalUnavailableRow {
  RenewalDestination destination;
  const char* message;
  bool opensSettings;
};

constexpr const char* kNoTeamMessage = "팀 계정이 연결되지 않았습니다. 현재는 이 기기의 프로젝트를 사용합니다.";

constexpr RenewalUnavailableRow kUnavailableRows[] = {
    {RenewalDestination::deploy, "연결된 배포 환경이 없습니다. 로컬 앱은 작업 공간에서 실행할 수 있습니다.", false},
    {RenewalDestination::usage, "이 계정의 사용량 집계가 연결되지 않았습니다.", true},
    {RenewalDestination::logs, "앱을 열면 작업 공간의 실행 로그를 확인할 수 있습니다.", false},
    {RenewalDestination::members, kNoTeamMessage, true},
};

class RenewalShellState final : public engine::State<RenewalShell> {
 public:
  void initState() override {
    const auto& folder = widget().props.folder;
    destination_ = folder ? RenewalDestination::workbench : RenewalDestination::home;
    lastFolderPath_ = folder;
    inputs_ = std::make_shared<const RenewalShellInputs>(widget().props);
    listenWorkbenchSidebar();
  }

  void didUpdateWidget(const RenewalShell& oldWidget) override {
    // Views built from the old inputs may still rebuild before they are replaced; they
    // keep their own copy alive.
    inputs_ = std::make_shared<const RenewalShellInputs>(widget().props);
    if (oldWidget.props.workbenchSidebarCollapsed != widget().props.workbenchSidebarCollapsed) listenWorkbenchSidebar();
    reactToFolder();
  }

  void dispose() override {
    weak_.invalidate();
    sidebarListener_ = {};
    menu_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    task_ = RenewalTaskScope::maybeOf(context);
    auto weak = weak_.weak();
    engine::WidgetRef frame = engine::LayoutBuilder(
        {.builder = [weak](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
          if (!weak) return engine::SizedBox({});
          return weak->frame(constraints.maxWidth);
        }});
    frame = engine::FocusScope({.autofocus = true,
                                .debugLabel = "renewal.shell",
                                .child = engine::ColoredBox({.color = RenewalTokens::frameBackground, .child = std::move(frame)})});
    // The bindings come and go with `interactive`; the widget holding them stays, so
    // the frame below keeps its state and focus.
    std::vector<std::pair<engine::ShortcutActivator, std::function<void()>>> bindings;
    if (widget().props.interactive) {
      auto search = [weak] {
        if (weak) weak->openSearch();
      };
      const auto key = [](RenewalShortcut s) { return renewalShortcutInfo(s).key; };
      bindings = {{engine::SingleActivator{.trigger = key(RenewalShortcut::search), .control = true}, search},
                  {engine::SingleActivator{.trigger = key(RenewalShortcut::search), .meta = true}, search},
                  {engine::SingleActivator{.trigger = key(RenewalShortcut::settings), .control = true},
                   [weak] {
                     if (weak) weak->accountSettings();
                   }},
                  {engine::SingleActivator{.trigger = key(RenewalShortcut::accountMenu), .control = true},
                   [weak] {
                     if (weak) weak->menu_.show();
                   }}};
    }
    return engine::CallbackShortcuts(
        {.bindings = std::move(bindings),
         .child = std::move(frame)});
  }

 private:
  const RenewalShell::Props& props() const { return widget().props; }

  // --- Derived state ---

  const RenewalTaskSelection* openTask() const {
    return task_ && task_->isOpen() ? &*task_->value() : nullptr;
  }

  bool taskPanelOpen(bool wide) const { return taskPanelOpen_.value_or(wide); }

  // --- Operations ---

  void change(const std::function<void()>& update) {
    setState([&] {
      update();
      ++revision_;
    });
  }

  void go(RenewalDestination destination) {
    change([&] {
      detailProjectPath_.reset();
      if (task_) task_->close();
      destination_ = destination;
      if (destination == RenewalDestination::knowledge) knowledgeVisited_ = true;
      if (destination == RenewalDestination::agentTeam) agentTeamVisited_ = true;
    });
  }

  void accountSettings() {
    change([&] {
      if (destination_ != RenewalDestination::account) previousDestination_ = destination_;
      ++accountGeneration_;
      accountTitle_ = std::string(renewalDestinationLabel(RenewalDestination::account));
      destination_ = RenewalDestination::account;
    });
  }

  void returnFromAccount() {
    change([&] { destination_ = previousDestination_.value_or(RenewalDestination::home); });
  }

  void openSearch() {
    change([&] { searchOpen_ = true; });
  }

  void command(const std::function<void()>& action) {
    change([&] { searchOpen_ = false; });
    if (action) action();
  }

  void openSession(const RenewalSession& session) {
    change([&] { selectedSessionId_ = session.id; });
    if (!session.isAgentTeamTask) go(RenewalDestination::workbench);
    if (session.onOpen) session.onOpen();
  }

  void selectApp(const std::string& path) {
    go(RenewalDestination::workbench);
    if (props().onPickProject) props().onPickProject(path);
  }

  void agentSettings() {
    go(RenewalDestination::workbench);
    if (props().onOpenAgentSettings) props().onOpenAgentSettings();
  }

  void openWorktree(const std::string& path) {
    go(RenewalDestination::workbench);
    if (props().onOpenProjectPath) props().onOpenProjectPath(path);
  }

  void showEvidence(std::shared_ptr<const KnowledgeTrace> trace) {
    const int serial = evidenceRequest_ ? evidenceRequest_->serial + 1 : 0;
    evidenceRequest_ = RenewalEvidenceRequest{.serial = serial, .trace = std::move(trace)};
    go(RenewalDestination::knowledge);
  }

  /// Runs after the inputs changed: a new open folder moves to the workbench, to the
  /// agent-team page when it is the one a new worktree waits for, or home when none is open.
  void reactToFolder() {
    const std::optional<std::string>& folder = props().folder;
    if (folder == lastFolderPath_) return;
    lastFolderPath_ = folder;
    if (folder && pendingAgentTeamPath_ && *folder == *pendingAgentTeamPath_) {
      destination_ = RenewalDestination::agentTeam;
      agentTeamVisited_ = true;
      pendingAgentTeamPath_.reset();
    } else {
      destination_ = folder ? RenewalDestination::workbench : RenewalDestination::home;
    }
    ++revision_;
  }

  void listenWorkbenchSidebar() {
    sidebarListener_ = {};
    if (engine::ValueListenable<bool>* collapsed = props().workbenchSidebarCollapsed) {
      sidebarListener_ = collapsed->addListener([weak = weak_.weak()] {
        if (weak) weak->setState();
      });
    }
  }

  template <class F>
  auto weakly(F f) {
    return [weak = weak_.weak(), f](auto&&... args) {
      if (weak) f(*weak, std::forward<decltype(args)>(args)...);
    };
  }

  // --- Views ---

  engine::WidgetRef interactiveRegion(engine::WidgetRef region) const {
    const bool locked = !props().interactive;
    return engine::IgnorePointer(
        {.ignoring = locked, .child = engine::ExcludeFocus({.excluding = locked, .child = std::move(region)})});
  }

  engine::WidgetRef frame(double width) {
    const bool wide = width >= RenewalShell::kWideLayoutWidth;
    const bool panelOpen = taskPanelOpen(wide);
    engine::WidgetList row;
    if (destination_ != RenewalDestination::workbench) {
      row.push_back(engine::SizedBox(
          {.width = sidebarCompact_ ? RenewalShell::kCompactSidebarWidth : RenewalShell::kSidebarWidth,
           .child = interactiveRegion(sidebar())}));
    }
    row.push_back(engine::Expanded({.child = contentColumn()}));
    if (wide && panelOpen) {
      row.push_back(engine::SizedBox({.key = renewalShellKey("renewal.tasks.docked"),
                                      .width = RenewalShell::kTaskPanelWidth,
                                      .child = interactiveRegion(taskPanelRegion())}));
    }
    engine::WidgetList body{engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(row)})};
    if (!wide && panelOpen) {
      body.push_back(engine::Positioned({.top = 0,
                                         .right = 0,
                                         .bottom = 0,
                                         .width = std::min(width, RenewalShell::kTaskPanelWidth),
                                         .child = engine::KeyedSubtree({.key = renewalShellKey("renewal.tasks.overlay"),
                                                                        .child = interactiveRegion(taskPanelRegion())})}));
    }
    return engine::Stack(
        {.fit = engine::StackFit::expand,
         .children = {engine::Column(
                          {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {interactiveRegion(titlebar(width)),
                                        engine::Expanded({.child = engine::Stack({.fit = engine::StackFit::expand,
                                                                                  .children = std::move(body)})})}}),
                      searchDialog()}});
  }

  engine::WidgetRef searchDialog() {
    RenewalCommandActions actions{
        .selectApp = weakly([](RenewalShellState& s, const ProjectEntry& entry) {
          s.command([&s, path = entry.path] { s.selectApp(path); });
        }),
        .openSession = weakly([](RenewalShellState& s, const RenewalSession& session) {
          s.command([&s, session] { s.openSession(session); });
        }),
        .go = weakly([](RenewalShellState& s, RenewalDestination d) { s.command([&s, d] { s.go(d); }); }),
        .openTaskPanel = weakly([](RenewalShellState& s) {
          s.command([&s] { s.change([&s] { s.taskPanelOpen_ = true; }); });
        }),
        .searchWorkspace = weakly([](RenewalShellState& s) {
          s.command([&s] {
            s.go(RenewalDestination::workbench);
            if (s.props().onSearchWorkspace) s.props().onSearchWorkspace();
          });
        }),
        .settings = weakly([](RenewalShellState& s) { s.command([&s] { s.accountSettings(); }); }),
    };
    return kit::Dialog({.key = renewalShellKey("renewal.search.dialog"),
                        .title = renewalText("검색 · 명령", {.maxLines = 1, .size = 18, .weight = engine::FontWeight::w700}),
                        .content = RenewalCommandResults({.projects = props().projects,
                                                          .sessions = props().sessions,
                                                          .folderOpen = props().folder.has_value(),
                                                          .actions = std::move(actions)}),
                        .open = searchOpen_,
                        .onDismiss = weakly([](RenewalShellState& s) { s.change([&s] { s.searchOpen_ = false; }); }),
                        .style = CoreDialogStyle{.panelMaxWidth = 600}});
  }

  std::string breadcrumb() const {
    std::optional<std::string> detailName;
    if (detailProjectPath_) {
      for (const ProjectEntry& entry : props().projects) {
        if (entry.path == *detailProjectPath_) {
          detailName = entry.name;
          break;
        }
      }
    }
    const RenewalTaskSelection* task = openTask();
    return renewalBreadcrumb({.destination = destination_,
                              .accountTitle = accountTitle_,
                              .taskLabel = task ? std::optional<std::string>(task->navigationLabel) : std::nullopt,
                              .detailAppName = detailName,
                              .folder = props().folder,
                              .projects = &props().projects});
  }

  engine::WidgetRef titlebar(double width) {
    const RenewalShell::Props& p = props();
    const bool onWorkbench = destination_ == RenewalDestination::workbench;
    const bool wide = width >= RenewalShell::kWideLayoutWidth;
    const bool panelOpen = taskPanelOpen(wide);
    std::function<void()> toggleTasks;
    if (onWorkbench || wide || openTask()) {
      toggleTasks = weakly([panelOpen](RenewalShellState& s) { s.change([&] { s.taskPanelOpen_ = !panelOpen; }); });
    }
    bool sidebarCollapsed = sidebarCompact_;
    std::function<void()> toggleSidebar = weakly([](RenewalShellState& s) {
      s.change([&] { s.sidebarCompact_ = !s.sidebarCompact_; });
    });
    if (onWorkbench) {
      sidebarCollapsed = p.workbenchSidebarCollapsed && p.workbenchSidebarCollapsed->value();
      toggleSidebar = p.onToggleWorkbenchSidebar;
    }
    return RenewalTitlebar({.key = renewalShellKey("renewal.titlebar.component"),
                            .sidebarCollapsed = sidebarCollapsed,
                            .onToggleSidebar = std::move(toggleSidebar),
                            .workspaceMenu = p.workspaceMenu,
                            .breadcrumb = breadcrumb(),
                            .onSearch = weakly([](RenewalShellState& s) { s.openSearch(); }),
                            .accountName = p.accountName,
                            .accountEmail = p.accountEmail,
                            .roleLabel = p.roleLabel,
                            .connectionBadge = p.connectionBadge,
                            .workspaceName = renewalWorkspaceName(p.workspaceName, p.projects, p.folder),
                            .onAccountSettings = weakly([](RenewalShellState& s) { s.accountSettings(); }),
                            .onMembers = weakly([](RenewalShellState& s) { s.go(RenewalDestination::members); }),
                            .onShowShortcuts = p.onShowShortcuts,
                            .onSignOut = p.onSignOut,
                            .accountMenu = &menu_,
                            .onToggleTaskPanel = std::move(toggleTasks),
                            .taskPanelOpen = panelOpen});
  }

  engine::WidgetRef sidebar() {
    return RenewalSidebar({.destination = destination_,
                           .compact = sidebarCompact_,
                           .waiting = RenewalSidebar::waitingCount(props().sessions),
                           .projectCount = static_cast<int>(props().projects.size()),
                           .folder = props().folder,
                           .usageCard = props().usageCard,
                           .onGo = weakly([](RenewalShellState& s, RenewalDestination d) { s.go(d); }),
                           .onSettings = weakly([](RenewalShellState& s) { s.accountSettings(); }),
                           .onReturnFromAccount = weakly([](RenewalShellState& s) { s.returnFromAccount(); })});
  }

  engine::WidgetRef taskPanelRegion() {
    const RenewalShell::Props& p = props();
    const RenewalTaskSelection* task = openTask();
    engine::WidgetRef panel;
    if (p.taskPanelBuilder) {
      RenewalTaskPanelArgs args{
          .sessions = std::shared_ptr<const std::vector<RenewalSession>>(inputs_, &inputs_->sessions),
          .onOpenSession = weakly([](RenewalShellState& s, const RenewalSession& session) { s.openSession(session); }),
          .onClose = weakly([](RenewalShellState& s) { s.change([&s] { s.taskPanelOpen_ = false; }); }),
          .onShowAll = weakly([](RenewalShellState& s) { s.go(RenewalDestination::agentTeam); }),
          .onShowBoard = weakly([](RenewalShellState& s) { s.go(RenewalDestination::board); }),
          .selectedId = task ? std::optional<std::string>(task->id) : selectedSessionId_,
          .onOpenWorktree = weakly([](RenewalShellState& s, std::string path) { s.openWorktree(path); }),
          .onAgentSettings = weakly([](RenewalShellState& s) { s.agentSettings(); }),
      };
      panel = engine::Builder({.builder = [builder = p.taskPanelBuilder, args](engine::BuildContext& inner) {
        return builder(inner, args);
      }});
    } else {
      panel = engine::SizedBox({});
    }
    return engine::Container(
        {.key = renewalShellKey("renewal.tasks"),
         .decoration = engine::BoxDecoration{.color = RenewalTokens::barSurface,
                                             .border = engine::Border{.left = engine::BorderSide{
                                                                          RenewalTokens::separator, 1, engine::BorderStyle::solid}}},
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::Expanded({.child = std::move(panel)}),
                           engine::Container(
                               {.key = renewalShellKey("renewal.tasks.bottom"),
                                .height = 32,
                                .padding = engine::EdgeInsets::symmetric(8, 0),
                                .decoration = engine::BoxDecoration{.border = engine::Border{.top = engine::BorderSide{
                                                                        RenewalTokens::separator, 1, engine::BorderStyle::solid}}},
                                .child = engine::Align({.alignment = engine::Alignment::centerRight(),
                                                        .child = p.resourceButton ? p.resourceButton
                                                                                  : engine::WidgetRef(engine::SizedBox({}))})})}})});
  }

  engine::WidgetRef contentColumn() {
    engine::WidgetList children;
    // The notice stays usable while the rest is locked: it carries the way out of the
    // lock (the access alert's retry), which is nowhere else while the window is locked.
    if (props().notice) children.push_back(props().notice);
    children.push_back(engine::Expanded({.child = interactiveRegion(contentStack())}));
    return engine::NotificationListener<RenewalNavigationRequest>(
        {.onNotification =
             [weak = weak_.weak()](const RenewalNavigationRequest& request) {
               if (weak) weak->go(request.destination);
               return true;
             },
         .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(children)})});
  }

  int visibleSlot() const {
    if (destination_ == RenewalDestination::account) return 1;
    if (openTask()) return 4;
    if (destination_ == RenewalDestination::agentTeam) return 3;
    if (destination_ == RenewalDestination::knowledge) return 2;
    if (destination_ == RenewalDestination::workbench) return 0;
    return 1;
  }

  /// Builds `make` with a context inside the content, so the page's requests reach the
  /// frame's listener.
  static engine::WidgetRef inner(std::function<engine::WidgetRef(engine::BuildContext&)> make) {
    return engine::Builder({.builder = std::move(make)});
  }

  engine::WidgetRef unavailable() {
    return renewalServiceUnavailable(destination_, weakly([](RenewalShellState& s) { s.go(RenewalDestination::apps); }),
                                     weakly([](RenewalShellState& s) { s.accountSettings(); }));
  }

  RenewalToolPageArgs toolArgs() {
    return {.onOpenApps = weakly([](RenewalShellState& s) { s.go(RenewalDestination::apps); }),
            .onAgentSettings = weakly([](RenewalShellState& s) { s.agentSettings(); })};
  }

  RenewalShellPageArgs pageArgs() {
    return {
        .inputs = inputs_,
        .query = query_,
        .listBoard = listBoard_,
        .selectedSessionId = selectedSessionId_,
        .detailProjectPath = detailProjectPath_,
        .pendingAgentTeamPath = pendingAgentTeamPath_,
        .columnOrder = &columnOrder_,
        .go = weakly([](RenewalShellState& s, RenewalDestination d) { s.go(d); }),
        .openSession = weakly([](RenewalShellState& s, const RenewalSession& session) { s.openSession(session); }),
        .selectApp = weakly([](RenewalShellState& s, std::string path) { s.selectApp(path); }),
        .onAgentSettings = weakly([](RenewalShellState& s) { s.agentSettings(); }),
        .onOpenWorktree = weakly([](RenewalShellState& s, std::string path) { s.openWorktree(path); }),
        .setQuery = weakly([](RenewalShellState& s, std::string q) { s.change([&] { s.query_ = std::move(q); }); }),
        .setListBoard = weakly([](RenewalShellState& s, bool list) { s.change([&] { s.listBoard_ = list; }); }),
        .setColumnOrder = weakly([](RenewalShellState& s, int column, std::vector<std::string> order) {
          s.change([&] { s.columnOrder_[column] = std::move(order); });
        }),
        .setDetailProjectPath = weakly([](RenewalShellState& s, std::optional<std::string> path) {
          s.change([&] { s.detailProjectPath_ = std::move(path); });
        }),
        .setPendingAgentTeamPath = weakly([](RenewalShellState& s, std::optional<std::string> path) {
          s.change([&] { s.pendingAgentTeamPath_ = std::move(path); });
        }),
        .setTaskPanelOpen = weakly([](RenewalShellState& s, bool open) { s.change([&] { s.taskPanelOpen_ = open; }); }),
        .mounted = [weak = weak_.weak()] { return weak && weak->mounted(); },
    };
  }

  template <class Args>
  engine::WidgetRef page(const RenewalPageBuilder<Args>& builder, Args args) {
    if (!builder) return unavailable();
    return inner([builder, args = std::move(args)](engine::BuildContext& context) { return builder(context, args); });
  }

  engine::WidgetRef destinationPage() {
    using D = RenewalDestination;
    const RenewalShell::Props& p = props();
    switch (destination_) {
      case D::home:
        return page(p.dashboardPageBuilder, pageArgs());
      case D::apps:
        return page(p.appsPageBuilder, pageArgs());
      case D::newApp:
        return page(p.newAppPageBuilder, RenewalNewAppPageArgs{.onOpenWorkbench = weakly([](RenewalShellState& s) {
                                                                  s.go(RenewalDestination::workbench);
                                                                })});
      case D::board:
        return page(p.boardPageBuilder, pageArgs());
      case D::knowledge:
      case D::workbench:
        return engine::SizedBox({});
      case D::agentTeam:
        return unavailable();
      case D::deploy:
        return page(p.deployPageBuilder, toolArgs());
      case D::storeScreenshots:
        return page(p.storeScreenshotsPageBuilder, toolArgs());
      case D::usage:
        return p.usagePage ? p.usagePage : unavailable();
      case D::logs:
        return page(p.logsPageBuilder, toolArgs());
      case D::members:
        if (!p.membersPageBuilder) return unavailable();
        return inner(p.membersPageBuilder);
      case D::account:
        return engine::KeyedSubtree(
            {.key = renewalShellKey("renewal.account.page." + std::to_string(accountGeneration_)),
             .child = page(p.accountPageBuilder,
                           RenewalAccountPageArgs{
                               .onClose = weakly([](RenewalShellState& s) { s.returnFromAccount(); }),
                               .onTitleChanged = weakly([](RenewalShellState& s, std::string title) {
                                 s.change([&] { s.accountTitle_ = std::move(title); });
                               })})});
    }
    return engine::SizedBox({});
  }

  engine::WidgetRef contentStack() {
    const RenewalShell::Props& p = props();
    engine::WidgetRef knowledge = engine::SizedBox({});
    if (knowledgeVisited_) {
      knowledge = p.knowledgePageBuilder
                      ? page(p.knowledgePageBuilder,
                             RenewalKnowledgePageArgs{.folder = p.folder,
                                                      .onOpenApps = weakly([](RenewalShellState& s) { s.go(RenewalDestination::apps); }),
                                                      .evidence = evidenceRequest_})
                      : renewalServiceUnavailable(RenewalDestination::knowledge,
                                                  weakly([](RenewalShellState& s) { s.go(RenewalDestination::apps); }), {});
    }
    engine::WidgetRef agentTeam = engine::SizedBox({});
    if (agentTeamVisited_) {
      auto openApps = weakly([](RenewalShellState& s) { s.go(RenewalDestination::apps); });
      agentTeam = p.agentTeamPageBuilder
                      ? page(p.agentTeamPageBuilder,
                             RenewalAgentTeamPageArgs{
                                 .onOpenApps = openApps,
                                 .onAgentSettings = weakly([](RenewalShellState& s) { s.agentSettings(); }),
                                 .onOpenWorktree = weakly([](RenewalShellState& s, std::string path) { s.openWorktree(path); }),
                                 .onShowEvidence = weakly([](RenewalShellState& s, std::shared_ptr<const KnowledgeTrace> trace) {
                                   s.showEvidence(std::move(trace));
                                 })})
                      : renewalServiceUnavailable(RenewalDestination::agentTeam, openApps, {});
    }
    engine::WidgetRef taskView = engine::SizedBox({});
    if (const RenewalTaskSelection* task = openTask()) {
      taskView = engine::KeyedSubtree(
          {.key = renewalShellKey("renewal.task." + task->id), .child = inner(task->builder)});
    }
    // A hidden slot stays mounted but gives up the keyboard: keys typed after a switch go to
    // the page on screen, never to a field or an editor the person cannot see.
    const int visible = visibleSlot();
    auto slot = [&](int index, std::string key, engine::WidgetRef child) -> engine::WidgetRef {
      return engine::KeyedSubtree(
          {.key = renewalShellKey(std::move(key)),
           .child = engine::ExcludeFocus({.excluding = index != visible, .child = std::move(child)})});
    };
    engine::WidgetList slots;
    slots.push_back(slot(0, "renewal.slot.workbench", p.workbench ? p.workbench : engine::WidgetRef(engine::SizedBox({}))));
    slots.push_back(slot(1, "renewal.slot.page." + std::string(platform::enumValueName(destination_)), destinationPage()));
    // The knowledge page stays mounted while hidden and reads from this whether it is shown.
    slots.push_back(
        slot(2, "renewal.slot.knowledge", engine::TickerMode({.enabled = visible == 2, .child = std::move(knowledge)})));
    slots.push_back(slot(3, "renewal.slot.agentTeam", std::move(agentTeam)));
    slots.push_back(slot(4, "renewal.slot.task", std::move(taskView)));
    return engine::IndexedStack({.key = renewalShellKey("renewal.content"),
                                 .fit = engine::StackFit::expand,
                                 .index = visible,
                                 .children = std::move(slots)});
  }

  RenewalDestination destination_ = RenewalDestination::home;
  std::string query_;
  bool searchOpen_ = false;
  bool knowledgeVisited_ = false;
  bool agentTeamVisited_ = false;
  bool listBoard_ = false;
  std::optional<bool> taskPanelOpen_;
  bool sidebarCompact_ = false;
  std::optional<std::string> selectedSessionId_;
  std::optional<RenewalEvidenceRequest> evidenceRequest_;
  std::optional<RenewalDestination> previousDestination_;
  int accountGeneration_ = 0;
  std::string accountTitle_ = std::string(renewalDestinationLabel(RenewalDestination::account));
  std::optional<std::string> detailProjectPath_;
  std::map<int, std::vector<std::string>> columnOrder_;
  std::optional<std::string> pendingAgentTeamPath_;
  std::optional<std::string> lastFolderPath_;
  int revision_ = 0;
  std::shared_ptr<const RenewalShellInputs> inputs_;
  RenewalTaskController* task_ = nullptr;
  kit::PopoverController menu_;
  platform::Subscription sidebarListener_;
  platform::WeakPtrFactory<RenewalShellState> weak_{this};
};

}  // namespace

engine::WidgetRef renewalPageHeader(std::string title, std::string eyebrow, engine::WidgetList actions) {
  engine::WidgetList row{engine::Expanded(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .children = {renewalText(std::move(eyebrow), {.color = RenewalTokens::secondaryText, .size = 15}),
                                             renewalText(std::move(title), {.size = 20, .weight = engine::FontWeight::w700})}})})};
  for (engine::WidgetRef& action : actions) row.push_back(std::move(action));
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::end, .spacing = 8, .children = std::move(row)});
}

engine::WidgetRef renewalServiceUnavailable(RenewalDestination destination, std::function<void()> onOpenApps,
                                            std::function<void()> onSettings) {
  const char* message = kNoTeamMessage;
  bool opensSettings = false;
  for (const RenewalUnavailableRow& row : kUnavailableRows) {
    if (row.destination == destination) {
      message = row.message;
      opensSettings = row.opensSettings;
    }
  }
  return engine::Center(
      {.child = engine::SizedBox(
           {.key = renewalShellKey("renewal.unavailable"),
            .width = 460,
            .child = engine::Column(
                {.mainAxisSize = engine::MainAxisSize::min,
                 .crossAxisAlignment = engine::CrossAxisAlignment::center,
                 .spacing = 12,
                 .children = {renewalText(std::string(renewalDestinationLabel(destination)),
                                          {.size = 28, .textAlign = engine::TextAlign::center, .weight = engine::FontWeight::w700}),
                              renewalText(message, {.color = RenewalTokens::secondaryText,
                                                    .maxLines = std::nullopt,
                                                    .textAlign = engine::TextAlign::center}),
                              engine::SizedBox({.height = 4}),
                              renewalButton(opensSettings ? "설정 열기" : "앱 열기",
                                            opensSettings ? std::move(onSettings) : std::move(onOpenApps),
                                            {.key = renewalShellKey("renewal.unavailable.action"), .primary = true})}})})});
}

std::unique_ptr<engine::StateBase> RenewalShell::createState() const { return std::make_unique<RenewalShellState>(); }

}  // namespace tarvik
