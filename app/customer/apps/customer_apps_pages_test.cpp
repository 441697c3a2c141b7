#include "app/customer/apps/customer_apps_pages.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_workspace.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/customer/apps/customer_share.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvik {
namespace customer_apps_pages_test {

using namespace std::chrono_literals;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

TEST(CustomerAppsPages, TheShellsSharePageIsTheSharePageAndItsBreadcrumbFollowsTheOverview) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  engine::WidgetTester tester(engine::Size{1280, 760});
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  CustomerSnapshot snapshot;
  snapshot.account.email = "owner@example.com";
  snapshot.account.displayName = "민아";
  CustomerProject project;
  project.id = "p1";
  project.name = "동네 빵집 앱";
  project.currentRevisionId = "r1";
  project.shareUrl = "https://t.example/s/ab12c";
  project.shareExpiresAt = tester.clock().wallNow() + 36h;
  snapshot.projects = {project};
  controller->setSnapshot(std::move(snapshot));
  controller->navigate(CustomerPage::share);

  CustomerWorkspacePages pages;
  pages.share = customerSharePage();
  tester.pumpWidget(kit::KuvoApp({.home = CustomerWorkspace({.server = &controller->client(),
                                                             .controller = controller.get(),
                                                             .pages = std::move(pages),
                                                             .openUrl = [](std::string) -> awaitable<bool> { co_return false; },
                                                             .executor = tester.loop().executor(),
                                                             .clock = &tester.clock()}),
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::byType<CustomerShare>()));
  EXPECT_TRUE(tester.exists(byKey("publication.link-card")));
  EXPECT_TRUE(tester.exists(find::text("t.example/s/ab12c")));
  // The overview is a place the shell names without a way back.
  EXPECT_FALSE(tester.exists(byKey("customer.publishing.back")));
  const auto golden = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/share_in_shell_dark.png");
  EXPECT_TRUE(golden.matches) << golden.message;

  tester.tap(byKey("publication.link-card"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(byKey("share.link-panel")));
  EXPECT_TRUE(tester.exists(byKey("share.qr")));
}

}  // namespace customer_apps_pages_test
}  // namespace tarvik
