#include "app/cloud/workspace/customer_workspace.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_account_dialog.hpp"
#include "app/cloud/workspace/customer_account_menu.hpp"
#include "app/cloud/workspace/customer_command_search.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/cloud/workspace/customer_top_bar.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/views/tarvik_navigation_item.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <any>
#include <optional>
#include <string>

namespace tarvik {

namespace {

constexpr engine::Color kShellSurface{0xFF0D0F12};
constexpr engine::Color kShellLine{0xFF31353C};
constexpr const char* kFirstExample = "피부과 예약";

engine::Key shellKey(std::string name) { return engine::ValueKey(std::move(name)); }

struct ShellNavigationEntry {
  CustomerPage page;
  const char* label;
  views::TarvikNavigationGlyph glyph;
};
constexpr ShellNavigationEntry kShellNavigation[] = {
    {CustomerPage::home, "홈", views::TarvikNavigationGlyph::house},
    {CustomerPage::apps, "내 앱", views::TarvikNavigationGlyph::folderClosed},
    {CustomerPage::share, "공유 · 출시", views::TarvikNavigationGlyph::globe},
    {CustomerPage::knowledge, "지식", views::TarvikNavigationGlyph::waypoints},
    {CustomerPage::settings, "설정", views::TarvikNavigationGlyph::settings},
};

/// A dialog with one plain line and "닫기", for openers whose own view is not built in.
void showPlaceholderDialog(engine::BuildContext& context, std::string name) {
  kit::DialogBuilder builder = [name](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [name](engine::BuildContext& inner) -> engine::WidgetRef {
      return CustomerDialog(
          {.children = {customerText(name, {.size = 18, .weight = engine::FontWeight::w600})},
           .maxWidth = 420,
           .footer = engine::Align({.alignment = engine::Alignment::centerRight(),
                                    .child = CustomerButton({.label = "닫기",
                                                             .onPressed = [&inner] {
                                                               kit::closeDialogRouteOf(inner, std::any(true));
                                                             }})})});
    }});
  };
  kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{});
}

class CustomerWorkspaceState final : public engine::State<CustomerWorkspace> {
 public:
  void initState() override {
    c_ = widget().props.controller;
    tasks_.emplace(context().binding().loop().executor(), "tarvik.customer.workspace");
    // The draft and location rules run before the full-stack binding, on every change.
    controllerListener_ = c_->addListener([weak = weak_.weak()] {
      if (!weak) return;
      weak->endDraft();
      weak->syncRemote();
      weak->setState();
    });
    syncRemote();
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
    controllerListener_ = {};
    remoteListener_ = {};
    remote_.reset();
    menu_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const CustomerController& c = *c_;
    engine::WidgetRef content;
    if (!c.snapshot() && !c.browsing()) {
      content = CustomerLogin(
          {.controller = c_, .openUrl = widget().props.openUrl, .executor = widget().props.executor});
    } else {
      content = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {topBar(), engine::Expanded({.child = body()})}});
    }
    (void)context;
    auto weak = weak_.weak();
    auto search = [weak] {
      if (weak) weak->search();
    };
    return engine::CallbackShortcuts(
        {.bindings = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::character(U'k'), .control = true},
                       search},
                      {engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::character(U'k'), .meta = true},
                       search}},
         .child = engine::Focus(
             {.autofocus = true,
              .debugLabel = "customer.workspace",
              .child = engine::ColoredBox({.color = kShellSurface, .child = std::move(content)})})});
  }

 private:
  const CustomerWorkspace::Props& props() const { return widget().props; }

  // --- Derived view state ---

  bool usesAppSidebar() const { return c_->page() == CustomerPage::editor && !c_->browsing(); }

  bool homeShowsApps() const {
    const CustomerSnapshot* snapshot = c_->snapshot();
    return !newAppDraft_ && snapshot && !snapshot->projects.empty();
  }

  bool showsStart() const { return c_->page() == CustomerPage::home && !c_->browsing() && !homeShowsApps(); }

  bool baseFlow() const {
    if (c_->startingFromBase()) return true;
    const CustomerProject* project = c_->project();
    return project && (project->isUntouchedBase() || project->id == c_->customizedProjectId());
  }

  CustomerPage navigationPage() const {
    const CustomerPage page = c_->page();
    if (page == CustomerPage::editor || page == CustomerPage::fullstack) return CustomerPage::apps;
    if (page == CustomerPage::home && newAppDraft_) return CustomerPage::apps;
    return page;
  }

  std::string remoteTitle() const {
    if (remote_) {
      if (const CustomerRemoteProject* project = remote_->controller().project(); project && !project->name.empty())
        return project->name;
    }
    return "풀스택 앱";
  }

  std::optional<std::string> currentProjectId() const {
    const CustomerProject* project = c_->project();
    return project ? std::optional<std::string>(project->id) : std::nullopt;
  }

  std::optional<std::string> computeRemoteScope() const {
    const CustomerSnapshot* snapshot = c_->snapshot();
    if (!snapshot || c_->browsing() || !c_->canUseServer()) return std::nullopt;
    if (c_->userId()) return c_->userId();
    return snapshot->account.email;
  }

  // --- Listeners ---

  void endDraft() {
    const bool keepsLocation = c_->page() == CustomerPage::share &&
                               (publishing_ ? std::optional<std::string>(publishing_->projectId) : std::nullopt) ==
                                   currentProjectId();
    if (!keepsLocation) {
      publishing_.reset();
      ++publishingGeneration_;
    }
    if (newAppDraft_ && c_->page() == CustomerPage::editor && !c_->startingFromBase()) newAppDraft_ = false;
  }

  void syncRemote() {
    const std::optional<std::string> scope = computeRemoteScope();
    if (scope != remoteScope_) {
      remoteScope_ = scope;
      remotePage_.reset();
      remote().reset();
    }
    if (!scope) return;
    const CustomerPage page = c_->page();
    if (remotePage_ != page) {
      remotePage_ = page;
      if (page == CustomerPage::apps || page == CustomerPage::fullstack) remote().load();
    }
  }

  CustomerRemoteSlot& remote() {
    if (!remote_) {
      const CustomerWorkspacePages& pages = props().pages;
      remote_ = pages.makeRemote ? pages.makeRemote(*props().server)
                                 : std::make_unique<CustomerRemoteSlot>(*props().server, props().executor, *props().clock);
      remoteListener_ = remote_->controller().addListener([weak = weak_.weak()] {
        if (weak) weak->setState();
      });
    }
    return *remote_;
  }

  bool publishingMoved(const CustomerPublishingLocation& location) {
    const std::uint64_t generation = ++publishingGeneration_;
    engine::Scheduler& scheduler = context().binding().scheduler();
    // A report between frames still lands after the next one.
    scheduler.scheduleFrame();
    scheduler.addPostFrameCallback([weak = weak_.weak(), generation, location] {
      if (!weak || !weak->mounted() || weak->publishingGeneration_ != generation) return;
      if (weak->c_->page() != CustomerPage::share || weak->currentProjectId() != location.projectId) return;
      weak->setState([&] { weak->publishing_ = location; });
    });
    return true;
  }

  // --- Actions ---

  /// The dialogs this view shows and waits for; its end stops the wait, not the dialog.
  void spawn(awaitable<void> task) { tasks_->spawn(std::move(task)); }

  void search() {
    if (c_->browsing()) {
      leaveBrowse();
      return;
    }
    if (!c_->snapshot()) return;
    auto weak = weak_.weak();
    CustomerRemoteController* remote = remoteScope_ ? &this->remote().controller() : nullptr;
    spawn(showCustomerCommandSearch(
        context(), *c_, remote,
        [weak](CustomerRemoteCommand command) {
          if (weak) weak->runRemote(command);
        },
        [weak](std::string id) {
          if (weak) weak->openRemote(std::move(id));
        }));
  }

  std::function<void()> showFullstack() {
    return [weak = weak_.weak()] {
      if (weak) weak->c_->navigate(CustomerPage::fullstack);
    };
  }

  void openRemote(const std::string& remoteProjectId) {
    if (!remoteScope_ || !props().pages.openRemote) return;
    props().pages.openRemote(remote().controller(), remoteProjectId, showFullstack());
  }

  void runRemote(CustomerRemoteCommand command) {
    if (!remoteScope_ || !props().pages.runRemote) return;
    props().pages.runRemote(context(), remote().controller(), command, showFullstack());
  }

  void leaveBrowse() {
    exampleName_ = kFirstExample;
    c_->clearBrowsing();
    c_->start(c_->cancelLogin());
  }

  void help() {
    auto weak = weak_.weak();
    kit::DialogBuilder builder = [weak](engine::BuildContext&) -> engine::WidgetRef {
      return engine::Builder({.builder = [weak](engine::BuildContext& inner) -> engine::WidgetRef {
        return CustomerHelp({.onFeedback =
                                 [weak, &inner] {
                                   kit::closeDialogRouteOf(inner, std::any(true));
                                   if (weak) weak->c_->navigate(CustomerPage::feedback);
                                 },
                             .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); }});
      }});
    };
    kit::showDialog(std::move(builder), context(), kit::ShowDialogOptions{});
  }

  // --- Views ---

  engine::WidgetRef accountMenu() {
    auto weak = weak_.weak();
    auto closing = [weak](auto then) {
      return [weak, then] {
        if (!weak) return;
        weak->menu_.close();
        then(*weak);
      };
    };
    CustomerAccountMenu::Props menu{
        .controller = c_,
        .onNavigate =
            [weak](CustomerPage page) {
              if (!weak) return;
              weak->menu_.close();
              weak->c_->navigate(page);
            },
        .onHelp = closing([](CustomerWorkspaceState& s) { s.help(); }),
        .onSignOut = closing([](CustomerWorkspaceState& s) { s.spawn(showCustomerAccountDialog(s.context(), *s.c_)); }),
        .onUpdates = closing([](CustomerWorkspaceState& s) {
          if (s.props().showUpdates) s.props().showUpdates(s.context());
        }),
    };
    if (c_->userId() && c_->canUseServer() && !c_->browsing()) {
      menu.onInvitations = closing([](CustomerWorkspaceState& s) { s.showInvitations(); });
    }
    return CustomerAccountMenu(std::move(menu));
  }

  void showInvitations() {
    const CustomerWorkspacePages& pages = props().pages;
    if (!pages.showInvitations) {
      showPlaceholderDialog(context(), "받은 초대");
      return;
    }
    CustomerController* c = c_;
    pages.showInvitations(context(), {.controller = c,
                                      .server = props().server,
                                      .userId = c->userId().value_or(""),
                                      .currentUserId = [c] { return c->userId(); },
                                      .canAccept = [c] { return c->canUseServer() && !c->browsing(); }});
  }

  engine::WidgetRef topBar() {
    auto weak = weak_.weak();
    return CustomerTopBar(
        {.controller = c_,
         .sidebarCollapsed = sidebarCollapsed_,
         .onToggleSidebar =
             [weak] {
               if (weak) weak->setState([&] { weak->sidebarCollapsed_ = !weak->sidebarCollapsed_; });
             },
         .breadcrumb = {.showsStart = showsStart(),
                        .newAppDraft = newAppDraft_,
                        .exampleName = exampleName_,
                        .remoteTitle = remoteTitle(),
                        .publishing = publishing_ ? &*publishing_ : nullptr,
                        .currentProjectId = currentProjectId()},
         .onSearch =
             [weak] {
               if (weak) weak->search();
             },
         .onAccountMenu =
             [weak] {
               if (weak) weak->menu_.show();
             },
         .menu = &menu_,
         .accountMenu = accountMenu()});
  }

  engine::WidgetList navigation(bool forSidebar) {
    const bool collapsed = forSidebar && sidebarCollapsed_;
    const CustomerPage highlighted = navigationPage();
    auto weak = weak_.weak();
    engine::WidgetList entries;
    for (const ShellNavigationEntry& entry : kShellNavigation) {
      if (forSidebar && entry.page == CustomerPage::settings) {
        entries.push_back(views::TarvikNavigationSection({.title = "계정", .collapsed = collapsed}));
      }
      std::function<void()> onTap;
      if (!c_->browsing()) {
        onTap = [weak, page = entry.page] {
          if (!weak) return;
          if (page == CustomerPage::home) weak->newAppDraft_ = false;
          weak->c_->navigate(page);
        };
      }
      entries.push_back(views::TarvikNavigationItem(
          {.key = shellKey(std::string("customer.nav.") + std::string(platform::enumValueName(entry.page))),
           .label = entry.label,
           .icon = views::TarvikNavigationIcon({.glyph = entry.glyph}),
           .selected = entry.page == highlighted,
           .collapsed = collapsed,
           .onTap = std::move(onTap)}));
    }
    return entries;
  }

  engine::WidgetRef sidebar() {
    const bool browsing = c_->browsing();
    engine::WidgetRef column = engine::SingleChildScrollView(
        {.child = engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 8),
                                   .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 2,
                                                            .children = navigation(true)})})});
    return engine::RepaintBoundary(
        {.key = shellKey("customer.sidebar.render"),
         .child = engine::IgnorePointer(
             {.ignoring = browsing,
              .child = engine::ExcludeFocus(
                  {.excluding = browsing,
                   .child = engine::Opacity(
                       {.opacity = browsing ? 0.35 : 1.0,
                        .child = engine::Container(
                            {.key = shellKey("customer.sidebar"),
                             .width = sidebarCollapsed_ ? CustomerWorkspace::kCollapsedSidebarWidth
                                                        : CustomerWorkspace::kSidebarWidth,
                             .decoration = engine::BoxDecoration{.border = engine::Border{.right = engine::BorderSide{
                                                                     kShellLine, 1, engine::BorderStyle::solid}}},
                             .child = std::move(column)})})})})});
  }

  engine::WidgetRef navigationRow() {
    return engine::Container(
        {.key = shellKey("customer.nav-row"),
         .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{
                                                 kShellLine, 1, engine::BorderStyle::solid}}},
         // The row's height is fixed: a horizontal scroll view takes all the height it is offered.
         .child = engine::SizedBox(
             {.height = views::TarvikNavigationItem::kExpandedHeight + 12,
              .child = engine::SingleChildScrollView(
                  {.scrollDirection = engine::Axis::horizontal,
                   .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 6),
                                             .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                                   .spacing = 4,
                                                                   .children = navigation(false)})})})})});
  }

  engine::WidgetRef body() {
    auto weak = weak_.weak();
    return engine::LayoutBuilder(
        {.builder = [weak](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
          if (!weak) return engine::SizedBox({});
          CustomerWorkspaceState& s = *weak;
          if (s.usesAppSidebar()) return s.mainColumn(false);
          if (constraints.maxWidth >= CustomerWorkspace::kSidebarBreakpoint) {
            return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {s.sidebar(), engine::Expanded({.child = s.mainColumn(false)})}});
          }
          return s.mainColumn(true);
        }});
  }

  engine::WidgetRef mainColumn(bool withRow) {
    engine::WidgetList children;
    if (withRow) children.push_back(navigationRow());
    engine::WidgetList notices;
    const CustomerPage page = c_->page();
    if (customerShowsErrorNotice(c_->message().has_value(), page, showsStart())) {
      notices.push_back(CustomerNotice(
          {.key = shellKey("customer.error"), .title = "요청을 확인해 주세요", .text = *c_->message(), .warning = true}));
    }
    if (auto notice = customerBuildNotice(c_->building(), c_->customizing(), c_->buildingProjectId(), page)) {
      CustomerController* c = c_;
      notices.push_back(customerBuildNoticeView(*notice, [c](std::string id) { c->openProject(std::move(id)); }));
    }
    if (!notices.empty()) {
      children.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::only(16, 16, 16, 0),
           .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                    .spacing = 12,
                                    .children = std::move(notices)})}));
    }
    children.push_back(engine::Expanded({.child = engine::Builder({.builder = [weak = weak_.weak()](engine::BuildContext& inner) -> engine::WidgetRef {
                                           if (!weak) return engine::SizedBox({});
                                           return weak->content(inner);
                                         }})}));
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(children)});
  }

  template <class Args>
  engine::WidgetRef slot(engine::BuildContext& context, const CustomerWorkspacePages::Builder<Args>& builder,
                         const Args& args, const char* name) {
    return builder ? builder(context, args) : customerPagePlaceholder(name);
  }

  engine::WidgetRef content(engine::BuildContext& context) {
    const CustomerWorkspacePages& pages = props().pages;
    const CustomerProject* project = c_->project();
    auto weak = weak_.weak();
    switch (c_->page()) {
      case CustomerPage::home:
        return home(context);
      case CustomerPage::apps:
        return apps(context, false);
      case CustomerPage::editor: {
        if (c_->browsing()) {
          return slot(context, pages.browseEditor,
                      CustomerBrowseEditorArgs{.onSignIn =
                                                   [weak] {
                                                     if (weak) weak->leaveBrowse();
                                                   },
                                               .onExample =
                                                   [weak](std::string name) {
                                                     if (weak) weak->setState([&] { weak->exampleName_ = std::move(name); });
                                                   }},
                      "CustomerBrowseEditor");
        }
        const CustomerEditorArgs args{.controller = c_, .sidebarCollapsed = sidebarCollapsed_, .previewBuilder = props().previewBuilder};
        if (baseFlow()) {
          const std::string key = "base." + (c_->startingFromBase() || !project ? std::string() : project->id);
          return engine::KeyedSubtree({.key = shellKey(key), .child = slot(context, pages.baseEditor, args, "CustomerBaseEditor")});
        }
        engine::WidgetRef editor = slot(context, pages.editor, args, "CustomerEditor");
        if (!project) return editor;
        return engine::KeyedSubtree({.key = shellKey(project->id), .child = std::move(editor)});
      }
      case CustomerPage::fullstack:
        return remoteWorkspace(context, CustomerRemoteView::app);
      case CustomerPage::share: {
        const bool wide = engine::MediaQuery::sizeOf(context).width - 16 >= CustomerWorkspace::kSidebarBreakpoint;
        return engine::NotificationListener<CustomerPublishingLocationNotification>(
            {.onNotification =
                 [weak](const CustomerPublishingLocationNotification& n) { return weak ? weak->publishingMoved(n.location) : true; },
             .child = slot(context, pages.share, CustomerShareArgs{.controller = c_, .wide = wide}, "CustomerShare")});
      }
      case CustomerPage::knowledge:
        if (!project) {
          return engine::Align(
              {.alignment = engine::Alignment::topCenter(),
               .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                         .child = CustomerNotice({.key = shellKey("customer.knowledge.none"),
                                                                  .title = "앱을 먼저 선택해 주세요",
                                                                  .text = "내 앱에서 문서를 정리할 앱을 열어 주세요."})})});
        }
        return engine::KeyedSubtree(
            {.key = shellKey("knowledge." + project->id),
             .child = slot(context, pages.knowledge,
                           CustomerKnowledgeArgs{.projectId = project->id, .projectName = project->name, .server = props().server},
                           "CustomerKnowledgePage")});
      case CustomerPage::feedback:
        return slot(context, pages.feedback, CustomerFeedbackArgs{.server = props().server}, "CustomerFeedback");
      case CustomerPage::settings:
        return slot(context, pages.settings, CustomerSettingsArgs{.controller = c_}, "CustomerSettings");
    }
    return engine::SizedBox({});
  }

  engine::WidgetRef home(engine::BuildContext& context) {
    if (homeShowsApps()) return apps(context, true);
    std::function<void()> onStart;
    if (!c_->busy() && !c_->building() && !c_->startingFromBase()) {
      onStart = [weak = weak_.weak()] {
        if (weak) weak->c_->start(weak->c_->startFromBase());
      };
    }
    return slot(context, props().pages.baseStart,
                CustomerBaseStartArgs{.controller = c_, .onStart = std::move(onStart), .previewBuilder = props().previewBuilder},
                "CustomerBaseStart");
  }

  engine::WidgetRef apps(engine::BuildContext& context, bool homeMode) {
    auto weak = weak_.weak();
    CustomerProjectsArgs args{.controller = c_,
                              .home = homeMode,
                              .onOpen =
                                  [weak](const CustomerProject& project) {
                                    if (weak) weak->c_->openProject(project.id);
                                  },
                              .onShare =
                                  [weak](const CustomerProject& project) {
                                    if (!weak) return;
                                    weak->c_->setSelectedProjectId(project.id);
                                    weak->c_->navigate(CustomerPage::share);
                                  },
                              .previewBuilder = props().previewBuilder};
    if (!c_->building()) {
      args.onNewApp = [weak] {
        if (!weak) return;
        weak->newAppDraft_ = true;
        weak->c_->navigate(CustomerPage::home);
      };
    }
    if (!homeMode && remoteScope_) args.remoteSection = remoteWorkspace(context, CustomerRemoteView::list);
    return slot(context, props().pages.projects, args, "CustomerProjects");
  }

  engine::WidgetRef remoteWorkspace(engine::BuildContext& context, CustomerRemoteView view) {
    auto weak = weak_.weak();
    return slot(context, props().pages.remoteWorkspace,
                CustomerRemoteWorkspaceArgs{.remote = &remote().controller(),
                                            .enabled = remoteScope_.has_value(),
                                            .view = view,
                                            .onViewChanged =
                                                [weak](CustomerRemoteView shown) {
                                                  if (!weak) return;
                                                  weak->c_->navigate(shown == CustomerRemoteView::app ? CustomerPage::fullstack
                                                                                                      : CustomerPage::apps);
                                                },
                                            .previewBuilder = props().previewBuilder,
                                            .section = true},
                "CustomerRemoteWorkspace");
  }

  CustomerController* c_ = nullptr;
  std::unique_ptr<CustomerRemoteSlot> remote_;
  kit::PopoverController menu_;
  std::string exampleName_ = kFirstExample;
  bool newAppDraft_ = false;
  bool sidebarCollapsed_ = false;
  std::optional<CustomerPublishingLocation> publishing_;
  std::uint64_t publishingGeneration_ = 0;
  std::optional<std::string> remoteScope_;
  std::optional<CustomerPage> remotePage_;
  platform::Subscription controllerListener_;
  platform::Subscription remoteListener_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerWorkspaceState> weak_{this};
};

}  // namespace

std::optional<CustomerBuildNoticeText> customerBuildNotice(bool building, bool customizing,
                                                           const std::optional<std::string>& buildingProjectId,
                                                           CustomerPage page) {
  if (!building || page == CustomerPage::editor) return std::nullopt;
  CustomerBuildNoticeText notice;
  notice.title = customizing ? "내 가게로 바꾸고 있어요" : !buildingProjectId ? "앱을 만들고 있어요" : "앱을 고치고 있어요";
  notice.text = buildingProjectId ? "다른 화면에서도 작업은 계속돼요." : "다 만들면 내 앱에 나타나요.";
  notice.projectId = buildingProjectId;
  return notice;
}

engine::WidgetRef customerBuildNoticeView(const CustomerBuildNoticeText& notice,
                                          std::function<void(std::string projectId)> onOpenProject) {
  engine::WidgetRef action;
  if (notice.projectId) {
    action = CustomerButton({.key = shellKey("customer.build.progress"),
                             .label = "진행 상황 보기",
                             .onPressed = [onOpenProject, id = *notice.projectId] {
                               if (onOpenProject) onOpenProject(id);
                             },
                             .height = 40});
  }
  return engine::Semantics({.properties = {.liveRegion = true},
                            .child = CustomerNotice({.key = shellKey("customer.build"),
                                                     .title = notice.title,
                                                     .text = notice.text,
                                                     .action = std::move(action)})});
}

bool customerShowsErrorNotice(bool hasMessage, CustomerPage page, bool showsStart) {
  return hasMessage && page != CustomerPage::editor && !showsStart;
}

std::unique_ptr<engine::StateBase> CustomerWorkspace::createState() const {
  return std::make_unique<CustomerWorkspaceState>();
}

}  // namespace tarvik
