// The apps page against devcloud on loopback, on the tester's loop and fake clock.

#include "app/customer/apps/customer_projects.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "devcloud/builder.hpp"
#include "devcloud/devcloud_server.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvik {
namespace customer_projects_loopback_test {

using namespace std::chrono_literals;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class ProjectsOverDevcloud : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    directory = std::filesystem::temp_directory_path() / ("tarvik-projects-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    builder = std::make_shared<devcloud::ScriptedBuilder>([this] { return tester.clock().wallNow(); });
    builder->setDefaultScript({.runningFor = 600s});
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.databasePath = (directory / "devcloud.sqlite").string();
    options.outboxDirectory = (directory / "outbox").string();
    options.now = [this] { return tester.clock().wallNow(); };
    options.builder = builder;
    cloud = std::make_unique<devcloud::DevCloudServer>(tester.loop().executor(), options);
    cloud->start();
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    if (controller) {
      controller->dispose();
      run(controller->closed());
      controller.reset();
    }
    for (auto& client : clients) run(client->dispose());
    cloud->close();
    run(cloud->drained());
    std::filesystem::remove_all(directory);
  }

  template <class T>
  T run(awaitable<T> task) {
    return tester.loop().runUntilComplete(std::move(task));
  }

  CustomerServerService& newClient() {
    const std::string base = cloud->apiBase();
    CustomerServiceEnvironment environment;
    environment.executor = tester.loop().executor();
    environment.clock = &tester.clock();
    environment.loginPort = 0;
    clients.push_back(std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session),
        std::optional<std::string>(cloud->webOrigin())));
    return *clients.back();
  }

  std::string lastLink() {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "outbox")) {
      if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    }
    std::ifstream in(newest);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex link("tarvik://desktop/auth/email#token=[A-Za-z0-9_-]{43}&state=[A-Za-z0-9_-]{43}");
    std::smatch match;
    return std::regex_search(text, match, link) ? match[0].str() : std::string();
  }

  /// A signed-in controller with two apps made from the base app.
  void signInWithTwoApps() {
    auto& other = newClient();
    run(other.beginLogin(LoginProvider::email, "owner@example.com"));
    ASSERT_TRUE(run(other.completeLoginFromLink(lastLink())));
    controller = std::make_unique<CustomerController>(newClient(), tester.loop().executor(), tester.clock());
    run(controller->restoreSession());
    ASSERT_TRUE(controller->snapshot());
    run(controller->startFromBase());
    run(controller->startFromBase());
    ASSERT_EQ(controller->snapshot()->projects.size(), 2u);
  }

  /// The apps page as the shell makes it: no new app while a build runs.
  void show() {
    CustomerController* c = controller.get();
    tester.host().setSize(Size{1100, 760}, 1.0);
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = engine::Color(0xFF0D0F12u),
              .child = engine::ListenableBuilder(
                  {.listenable = c,
                   .builder = [c](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                     std::function<void()> onNewApp;
                     if (!c->building()) onNewApp = [] {};
                     return CustomerProjects({.controller = c, .onNewApp = onNewApp});
                   }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  /// Runs real I/O and moves fake time on a second at a time until `done`.
  bool until(const std::function<bool()>& done, int seconds = 20) {
    for (int i = 0; i <= seconds; ++i) {
      tester.runAsync(done, 150ms);
      if (done()) {
        tester.runAsync([] { return false; }, 30ms);
        tester.pumpAndSettle();
        return done();
      }
      tester.clock().advance(1s);
      tester.pump();
    }
    return false;
  }

  bool shows(const std::string& text) const { return tester.exists(find::text(text)); }
  const kit::DropdownMenu& menuOf(const std::string& id) const {
    return tester.widget<kit::DropdownMenu>(byKey("customer.project.menu-items." + id));
  }

  engine::ReducedMotion::Scope motion{true};
  WidgetTester tester{Size{1100, 760}};
  std::filesystem::path directory;
  std::shared_ptr<devcloud::ScriptedBuilder> builder;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::vector<std::unique_ptr<CustomerServerService>> clients;
  std::unique_ptr<CustomerController> controller;
};

TEST_F(ProjectsOverDevcloud, ARunningBuildMarksItsCardAndHoldsBackNewAppsAndDeletes) {
  signInWithTwoApps();
  const std::string building = controller->snapshot()->projects[0].id;
  const std::string other = controller->snapshot()->projects[1].id;
  controller->setSelectedProjectId(building);
  tester.binding().spawn(controller->edit("메뉴에 가격을 넣어 주세요"));
  show();
  ASSERT_TRUE(until([&] { return controller->building() && !builder->started().empty(); }));

  EXPECT_TRUE(shows("고치는 중"));
  EXPECT_TRUE(shows("고치는 중이에요 · 다른 화면으로 가도 계속돼요"));
  EXPECT_EQ(tester.widget<CustomerButton>(byKey("customer.project.open." + building)).props.label, "채팅으로 이동");
  EXPECT_EQ(tester.widget<CustomerButton>(byKey("customer.project.open." + other)).props.label, "고치기");
  EXPECT_EQ(menuOf(building).props.items[0].label, "채팅으로 이동");
  EXPECT_TRUE(menuOf(building).props.items[2].disabled);
  EXPECT_TRUE(menuOf(other).props.items[2].disabled);
  EXPECT_FALSE(tester.widget<CustomerButton>(byKey("customer.projects.new")).props.onPressed);
  EXPECT_TRUE(shows("지금 만드는 앱이 끝나면 새로 만들 수 있어요"));
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/projects_apps_building_dark.png");
  EXPECT_TRUE(result.matches) << result.message;

  run(controller->stop());
  tester.pumpAndSettle();
  ASSERT_FALSE(controller->building());
  EXPECT_FALSE(menuOf(other).props.items[2].disabled);
}

TEST_F(ProjectsOverDevcloud, TheDialogDeletesTheAppByItsName) {
  signInWithTwoApps();
  const CustomerProject target = controller->snapshot()->projects[1];
  show();
  (*menuOf(target.id).props.items[2].onSelected)();
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(byKey("customer.project.delete-dialog")));
  tester.enterText(byKey("customer.project.delete-confirmation"), " " + target.name + " ");
  tester.pump();
  tester.tap(byKey("customer.project.delete-submit"));
  tester.pump();
  ASSERT_TRUE(until([&] { return !tester.exists(byKey("customer.project.delete-dialog")); }));
  ASSERT_EQ(controller->snapshot()->projects.size(), 1u);
  EXPECT_NE(controller->snapshot()->projects[0].id, target.id);
  EXPECT_FALSE(tester.exists(byKey("customer.project." + target.id)));
  EXPECT_FALSE(controller->message());
}

}  // namespace customer_projects_loopback_test
}  // namespace tarvik
