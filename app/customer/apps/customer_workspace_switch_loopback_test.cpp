// A customer invited to a team switches team workspaces, as the application menu does it,
// while the customer workspace shows its apps page: against devcloud on loopback.

#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_workspace.hpp"
#include "app/customer/apps/customer_apps_devcloud_test_support.hpp"
#include "app/customer/apps/customer_projects.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_theme.hpp"
#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_workspace.hpp"
#include "platform/net/loopback_http_server.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_workspace_switch_test {

namespace find = engine::find;

class WorkspaceSwitch : public testing::AppsOverDevcloud {
 protected:
  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    if (workspaces) workspaces->dispose();
    workspaces.reset();
    AppsOverDevcloud::TearDown();
  }

  /// The shell on the apps page, with the program's apps page.
  void show() {
    CustomerWorkspacePages pages;
    pages.projects = customerProjectsPage();
    tester.pumpWidget(kit::KuvoApp({.home = CustomerWorkspace({.server = &controller->client(),
                                                               .controller = controller.get(),
                                                               .pages = std::move(pages),
                                                               .executor = tester.loop().executor(),
                                                               .clock = &tester.clock()}),
                                    .theme = views::TarvikTheme::dark(),
                                    .darkTheme = views::TarvikTheme::dark(),
                                    .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  /// The apps whose cards the apps page shows, of those given.
  std::vector<std::string> shown(const std::vector<std::string>& ids) {
    std::vector<std::string> seen;
    for (const auto& id : ids) {
      if (tester.exists(find::byKey(engine::ValueKey("customer.project.open." + id)))) seen.push_back(id);
    }
    return seen;
  }

  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<CustomerIdeWorkspaceController> workspaces;
};

TEST_F(WorkspaceSwitch, TheChosenWorkspacesOwnAppsShowAndItsMembersAreCountedApart) {
  // Bora's own app, and a boss's workspace with two apps that Bora was invited to.
  ASSERT_TRUE(signInByEmail(newClient(), "bora@example.com"));
  controller = restoredController(newClient());
  ASSERT_TRUE(controller->snapshot());
  run(controller->startFromBase());
  const std::vector<std::string> own{controller->snapshot()->projects.at(0).id};
  const devcloud::Account boss = cloud->store().findOrCreateAccount("boss@example.com");
  std::vector<std::string> theirs;
  for (const char* key : {"boss-1", "boss-2"}) {
    const auto reply = cloud->workspace().handle("startFromBase", boss, {{"requestKey", key}});
    ASSERT_TRUE(reply && reply->status == 200);
    const auto body = reply->body.view();
    theirs.push_back(nlohmann::json::parse(body.begin(), body.end())["projects"].back()["id"].get<std::string>());
  }
  const std::string team = cloud->ideWorkspaces().defaultWorkspace(boss);
  cloud->ideWorkspaces().seedMembership(team, cloud->store().findOrCreateAccount("bora@example.com").id, "customer");

  controller->navigate(CustomerPage::apps);
  show();
  std::vector<std::string> all = own;
  all.insert(all.end(), theirs.begin(), theirs.end());
  ASSERT_TRUE(until([&] { return shown(all) == own; }));

  // The list the application menu reads: each workspace under its own name, members and apps.
  preferences = platform::PreferencesStore::openBlocking(tester.loop().executor(), directory / "preferences.json");
  CustomerController* c = controller.get();
  workspaces = std::make_unique<CustomerIdeWorkspaceController>(
      [c] { return c->canUseServer(); }, controller->client(), [c] { return c->userId(); }, std::string(64, 'a'),
      *controller->userId(), *preferences);
  run(workspaces->initialize(false));
  ASSERT_TRUE(workspaces->catalog());
  std::map<std::string, CustomerIdeWorkspace> byName;
  for (const auto& workspace : workspaces->catalog()->workspaces) byName.emplace(workspace.name, workspace);
  ASSERT_EQ(byName.size(), 2u);
  const CustomerIdeWorkspace mine = byName.at("bora의 작업 공간");
  EXPECT_EQ(mine.role, "customer");
  EXPECT_EQ(mine.memberCount, 1);
  EXPECT_EQ(mine.appCount, 1);
  EXPECT_EQ(workspaces->selected()->id, mine.id);
  const CustomerIdeWorkspace theirWorkspace = byName.at("boss의 작업 공간");
  EXPECT_EQ(theirWorkspace.id, team);
  EXPECT_EQ(theirWorkspace.role, "customer");
  EXPECT_EQ(theirWorkspace.memberCount, 2);
  EXPECT_EQ(theirWorkspace.appCount, 2);

  // Switched, the page shows the team's apps and not Bora's; switched back, Bora's again.
  ASSERT_TRUE(run(workspaces->selectWorkspace(team)));
  ASSERT_TRUE(until([&] { return shown(all) == theirs; })) << "the shell still shows the workspace left behind";
  EXPECT_FALSE(controller->message());
  ASSERT_TRUE(run(workspaces->selectWorkspace(mine.id)));
  ASSERT_TRUE(until([&] { return shown(all) == own; }));
}

}  // namespace customer_workspace_switch_test
}  // namespace tarvik
