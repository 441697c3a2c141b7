#include "app/cloud/workspace/customer_workspace.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_account_menu.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_navigation_item.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/headless/widget_tester.hpp"
#include "platform/async/fake_clock.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace customer_workspace_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Key keyOf(std::string name) { return engine::ValueKey(std::move(name)); }

/// The full-stack slot with its loads and resets counted; it never reaches a server.
class CountingRemote final : public CustomerRemoteSlot {
 public:
  CountingRemote(CustomerServerService& server, WidgetTester& tester, int& resets, int& loads)
      : CustomerRemoteSlot(server, tester.loop().executor(), tester.clock()), resets_(resets), loads_(loads) {}
  void reset() override {
    ++resets_;
    CustomerRemoteSlot::reset();
  }
  void load() override { ++loads_; }

 private:
  int& resets_;
  int& loads_;
};

CustomerProject project(std::string id, std::string name) {
  CustomerProject p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

class ShellHarness {
 public:
  void signIn(std::vector<CustomerProject> projects = {}, bool offline = false) {
    CustomerSnapshot snapshot;
    snapshot.account.email = "mina@example.com";
    snapshot.account.displayName = "김민아";
    snapshot.account.businessName = "민아네 카페";
    snapshot.account.role = CustomerRole::free;
    snapshot.projects = std::move(projects);
    snapshot.offline = offline;
    controller->setSnapshot(std::move(snapshot));
    controller->emit();
  }

  /// The shell at `width` inside a window of `window`, in the kit frame the gate gives it.
  void show(double width = 1280) {
    views::registerTarvikIcons();
    CustomerWorkspacePages p = pages;
    p.makeRemote = [this](CustomerServerService& server) {
      return std::make_unique<CountingRemote>(server, tester, resets, loads);
    };
    // The share page reports from its own place in the tree, below the shell's listener.
    p.share = [this](engine::BuildContext&, const CustomerShareArgs&) -> engine::WidgetRef {
      return engine::Builder({.builder = [this](engine::BuildContext& own) {
        shareContext = &own;
        return customerPagePlaceholder("CustomerShare");
      }});
    };
    p.projects = [this](engine::BuildContext&, const CustomerProjectsArgs& args) -> engine::WidgetRef {
      projectsArgs = args;
      return customerPagePlaceholder(args.home ? "CustomerProjects.home" : "CustomerProjects");
    };
    auto shell = CustomerWorkspace({.server = &controller->client(),
                                    .controller = controller.get(),
                                    .showUpdates = [this](engine::BuildContext&) { ++updates; },
                                    .pages = std::move(p),
                                    .openUrl = [](std::string) -> awaitable<bool> { co_return false; },
                                    .executor = tester.loop().executor(),
                                    .clock = &tester.clock()});
    // A new frame each time: the kit frame keeps the first home it was given.
    tester.pumpWidget(kit::KuvoApp(
        {.key = keyOf("app." + std::to_string(++shown)),
         .home = engine::Align({.alignment = engine::Alignment::topLeft(),
                                .child = engine::SizedBox({.width = width, .height = window.height, .child = shell})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  bool selected(const char* page) {
    return tester.widget<views::TarvikNavigationItem>(find::byKey(keyOf(std::string("customer.nav.") + page)))
        .props.selected;
  }
  bool shows(const std::string& placeholder) {
    return tester.exists(find::byKey(keyOf("customer.placeholder." + placeholder)));
  }
  void settle() { tester.pumpAndSettle(); }
  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  static constexpr Size kWindow{1280, 720};
  explicit ShellHarness(Size window = kWindow) : window(window) {}
  Size window;
  WidgetTester tester{window};
  testing::OfflineCustomerController controller{tester.loop(), tester.clock()};
  CustomerWorkspacePages pages;
  int resets = 0;
  int loads = 0;
  int updates = 0;
  int shown = 0;
  engine::BuildContext* shareContext = nullptr;
  std::optional<CustomerProjectsArgs> projectsArgs;
};

class Shell : public ::testing::Test, public ShellHarness {};

TEST_F(Shell, SignedOutShowsOnlyTheLoginScreenAndCtrlKDoesNothing) {
  tester.loop().runUntilComplete(controller->restoreSession());
  show();
  EXPECT_TRUE(tester.exists(find::byType<CustomerLogin>()));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.sidebar"))));
  tester.sendKeyEvent(engine::LogicalKeyboardKey::character(U'k'), {.control = true});
  settle();
  EXPECT_FALSE(tester.exists(find::text("메뉴")));
}

TEST_F(Shell, SidebarFromExactly700AndTheRowBelowNeitherOnTheEditor) {
  signIn({project("p1", "민아네 카페 앱")});
  const struct {
    double width;
    CustomerPage page;
    bool sidebar, row;
  } cases[] = {{700, CustomerPage::home, true, false},
               {699.9, CustomerPage::home, false, true},
               {1280, CustomerPage::editor, false, false},
               {650, CustomerPage::editor, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    controller->navigate(c.page);
    show(c.width);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("customer.sidebar"))), c.sidebar);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("customer.nav-row"))), c.row);
    if (c.sidebar) {
      EXPECT_EQ(tester.getSize(find::byKey(keyOf("customer.sidebar"))).width, CustomerWorkspace::kSidebarWidth);
    }
  }
}

TEST(CustomerShell, ThreeWidthsLookRight) {
  for (double width : {1280.0, 1000.0, 650.0}) {
    ShellHarness shell({width, 720});
    shell.signIn({project("p1", "민아네 카페 앱")});
    shell.controller->navigate(CustomerPage::apps);
    shell.show(width);
    shell.expectGolden("customer_shell_" + std::to_string(static_cast<int>(width)));
  }
}

TEST_F(Shell, BrowseModeDimsTheInertSidebarAndEitherKeyLeavesIt) {
  for (const bool meta : {false, true}) {
    SCOPED_TRACE(meta);
    tester.loop().runUntilComplete(controller->restoreSession());
    tester.loop().runUntilComplete(controller->browse());
    ASSERT_TRUE(controller->browsing());
    show();
    EXPECT_TRUE(tester.exists(find::byPredicate([](const engine::Widget& w) {
      const auto* o = dynamic_cast<const engine::Opacity*>(&w);
      return o && o->props.opacity == 0.35;
    })));
    EXPECT_TRUE(tester.exists(find::text("둘러보기 / 예시 · 피부과 예약")));
    if (!meta) expectGolden("customer_shell_browse");
    tester.tap(find::byKey(keyOf("customer.nav.settings")));
    settle();
    EXPECT_EQ(controller->page(), CustomerPage::editor);
    EXPECT_TRUE(shows("CustomerBrowseEditor"));

    tester.sendKeyEvent(engine::LogicalKeyboardKey::character(U'k'), {.control = !meta, .meta = meta});
    tester.runAsync([&] { return !controller->browsing() && controller->loginState() == CustomerLoginState::idle; });
    settle();
    EXPECT_TRUE(tester.exists(find::byType<CustomerLogin>()));
  }
}

TEST_F(Shell, CtrlKOpensTheSearchAndTheTopBarReachesTheShellsOpeners) {
  signIn();
  show();
  tester.sendKeyRepeat(engine::LogicalKeyboardKey::character(U'k'), {.control = true});
  settle();
  EXPECT_TRUE(tester.exists(find::text("메뉴")));
  tester.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  settle();
  ASSERT_FALSE(tester.exists(find::text("메뉴")));

  tester.tap(find::byType<views::TarvikSidebarToggle>());
  settle();
  EXPECT_EQ(tester.getSize(find::byKey(keyOf("customer.sidebar"))).width, CustomerWorkspace::kCollapsedSidebarWidth);

  tester.tap(find::byKey(keyOf("customer.account")));
  settle();
  tester.tap(find::text("업데이트 확인"));
  settle();
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(tester.exists(find::text("업데이트 확인")));  // the menu closed first

  tester.tap(find::byKey(keyOf("customer.account")));
  settle();
  tester.tap(find::text("도움말"));
  settle();
  tester.tap(find::byKey(keyOf("customer.help.feedback")));
  settle();
  EXPECT_EQ(controller->page(), CustomerPage::feedback);
  EXPECT_TRUE(shows("CustomerFeedback"));
  EXPECT_FALSE(tester.exists(find::text("Tarvik 도움말")));

  tester.tap(find::byKey(keyOf("customer.account")));
  settle();
  tester.tap(find::text("로그아웃"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("로그아웃할까요?")));
}

TEST_F(Shell, EachPageShowsItsViewAndKnowledgeAsksForAnAppFirst) {
  show();
  signIn();
  const struct {
    CustomerPage page;
    const char* view;
  } withoutApps[] = {{CustomerPage::home, "placeholder.CustomerBaseStart"},
                     {CustomerPage::knowledge, "knowledge.none"},
                     {CustomerPage::feedback, "placeholder.CustomerFeedback"},
                     {CustomerPage::settings, "placeholder.CustomerSettings"},
                     {CustomerPage::fullstack, "placeholder.CustomerRemoteWorkspace"},
                     {CustomerPage::editor, "placeholder.CustomerEditor"}};
  for (const auto& c : withoutApps) {
    controller->navigate(c.page);
    settle();
    EXPECT_TRUE(tester.exists(find::byKey(keyOf(std::string("customer.") + c.view)))) << c.view;
  }
  signIn({project("p1", "민아네 카페 앱")});
  controller->navigate(CustomerPage::knowledge);
  settle();
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("knowledge.p1"))));
  EXPECT_TRUE(shows("CustomerKnowledgePage"));
}

TEST_F(Shell, TheAccountMenuOpensBelowTheAccountButtonsEnd) {
  signIn();
  show();
  tester.tap(find::byKey(keyOf("customer.account")));
  settle();
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("customer.account-menu"))));
  const engine::Rect button = tester.getRect(find::byPredicate([](const engine::Widget& w) {
    return dynamic_cast<const views::TarvikButton*>(&w) && w.key() == engine::ValueKey(std::string("customer.account"));
  }));
  const engine::Rect menu = tester.getRect(find::byKey(keyOf("customer.account-menu")));
  // Below the button by the popup's distance at least, and not past the button's end.
  EXPECT_GE(menu.top, button.bottom + 12);
  EXPECT_LE(menu.right, button.right + 0.5);
  EXPECT_GT(menu.right, button.right - 40);
  expectGolden("customer_shell_account_menu");
}

TEST_F(Shell, NewAppDraftShowsTheStartFlowUntilHomeOrTheEditor) {
  signIn({project("p1", "민아네 카페 앱")});
  show();
  EXPECT_TRUE(shows("CustomerProjects.home"));
  ASSERT_TRUE(projectsArgs && projectsArgs->onNewApp);
  projectsArgs->onNewApp();
  settle();
  EXPECT_TRUE(shows("CustomerBaseStart"));
  EXPECT_TRUE(selected("apps"));
  EXPECT_FALSE(selected("home"));
  EXPECT_TRUE(tester.exists(find::text("새 앱")));

  tester.tap(find::byKey(keyOf("customer.nav.home")));
  settle();
  EXPECT_TRUE(shows("CustomerProjects.home"));
  EXPECT_TRUE(selected("home"));

  projectsArgs->onNewApp();
  settle();
  controller->navigate(CustomerPage::editor);
  settle();
  controller->navigate(CustomerPage::home);
  settle();
  EXPECT_TRUE(shows("CustomerProjects.home"));
}

TEST_F(Shell, TheErrorNoticeStaysOffTheEditorAndTheStartFlow) {
  signIn({project("p1", "민아네 카페 앱")});
  show();
  const struct {
    CustomerPage page;
    bool shown;
  } cases[] = {{CustomerPage::apps, true}, {CustomerPage::editor, false}, {CustomerPage::settings, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::enumValueName(c.page));
    controller->navigate(c.page);
    controller->setMessage("요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.");
    controller->emit();
    settle();
    EXPECT_EQ(tester.exists(find::text("요청을 확인해 주세요")), c.shown);
  }
  EXPECT_FALSE(customerShowsErrorNotice(true, CustomerPage::home, true));
  EXPECT_TRUE(customerShowsErrorNotice(true, CustomerPage::home, false));
  EXPECT_FALSE(customerShowsErrorNotice(false, CustomerPage::apps, false));
}

TEST_F(Shell, APublishingLocationAppliesOnlyToTheCurrentProjectAndTheLastOfAFrameWins) {
  signIn({project("p1", "민아네 카페 앱"), project("p2", "빵집 앱")});
  controller->setSelectedProjectId("p1");
  controller->navigate(CustomerPage::share);
  show();
  ASSERT_TRUE(shareContext);
  auto report = [&](const char* id, CustomerPublishingPage page) {
    shareContext->dispatchNotification(CustomerPublishingLocationNotification({.projectId = id, .page = page}));
  };
  auto subArea = [&] {
    if (tester.exists(find::text("공유 · 출시 / 스토어"))) return "store";
    if (tester.exists(find::text("공유 · 출시 / 내 도메인"))) return "domain";
    return "none";
  };
  // A newer report in the same frame for another app wins, and is dropped.
  report("p1", CustomerPublishingPage::domain);
  report("p2", CustomerPublishingPage::domain);
  settle();
  EXPECT_STREQ(subArea(), "none");

  report("p1", CustomerPublishingPage::domain);
  report("p1", CustomerPublishingPage::review);
  settle();
  EXPECT_STREQ(subArea(), "store");

  // Leaving the share page clears the location, and one reported just before is dropped.
  report("p1", CustomerPublishingPage::domain);
  controller->navigate(CustomerPage::apps);
  settle();
  controller->navigate(CustomerPage::share);
  settle();
  EXPECT_STREQ(subArea(), "none");
}

TEST_F(Shell, TheFullStackControllerFollowsTheIdentityAndLoadsOncePerVisit) {
  show();
  EXPECT_EQ(resets, 0);
  signIn();
  settle();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(loads, 0);
  controller->navigate(CustomerPage::apps);
  controller->emit();
  controller->emit();
  settle();
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(shows("CustomerProjects"));
  EXPECT_TRUE(projectsArgs && projectsArgs->remoteSection);
  controller->navigate(CustomerPage::home);
  controller->navigate(CustomerPage::fullstack);
  settle();
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(tester.exists(find::text("내 앱 / 풀스택 앱")));

  // The service becomes unusable: the scope goes, and nothing loads on the apps page.
  signIn({}, true);
  controller->navigate(CustomerPage::apps);
  settle();
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(projectsArgs->remoteSection);

  // It comes back while the apps page shows: reset and loaded again at once.
  signIn();
  settle();
  EXPECT_EQ(resets, 3);
  EXPECT_EQ(loads, 3);
}

TEST(CustomerBuildNotice, ThreeTitlesAndTheButtonOnlyForAKnownProject) {
  const std::optional<std::string> none;
  const std::optional<std::string> p1 = "p1";
  EXPECT_EQ(customerBuildNotice(true, true, p1, CustomerPage::home)->title, "내 가게로 바꾸고 있어요");
  EXPECT_EQ(customerBuildNotice(true, false, none, CustomerPage::home)->title, "앱을 만들고 있어요");
  EXPECT_EQ(customerBuildNotice(true, false, none, CustomerPage::home)->text, "다 만들면 내 앱에 나타나요.");
  EXPECT_EQ(customerBuildNotice(true, false, p1, CustomerPage::share)->title, "앱을 고치고 있어요");
  EXPECT_FALSE(customerBuildNotice(true, false, p1, CustomerPage::editor));
  EXPECT_FALSE(customerBuildNotice(false, false, p1, CustomerPage::home));

  const Size window{640, 340};
  WidgetTester tester(window);
  std::vector<std::string> opened;
  auto open = [&](std::string id) { opened.push_back(std::move(id)); };
  tester.pumpWidget(kit::KuvoApp(
      {.home = engine::Padding(
           {.padding = engine::EdgeInsets::all(16),
            .child = engine::Column(
                {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                 .spacing = 12,
                 .children = {CustomerNotice({.title = "요청을 확인해 주세요",
                                              .text = "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.",
                                              .warning = true}),
                              customerBuildNoticeView(*customerBuildNotice(true, false, p1, CustomerPage::home), open),
                              customerBuildNoticeView(*customerBuildNotice(true, false, none, CustomerPage::home), open)}})}),
       .theme = views::TarvikTheme::dark(),
       .darkTheme = views::TarvikTheme::dark(),
       .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.findAll(find::byKey(keyOf("customer.build.progress"))).size(), 1u);
  tester.tap(find::byKey(keyOf("customer.build.progress")));
  EXPECT_EQ(opened, std::vector<std::string>{"p1"});
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_shell_notices_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace customer_workspace_test
}  // namespace tarvik
