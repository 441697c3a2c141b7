// The apps page against devcloud on loopback, on the tester's loop and fake clock.

#include "app/customer/apps/customer_projects.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/customer_apps_devcloud_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace tarvik {
namespace customer_projects_loopback_test {

using namespace std::chrono_literals;
using engine::Size;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class ProjectsOverDevcloud : public testing::AppsOverDevcloud {
 protected:
  void signInWithTwoApps() { signIn(2); }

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

  bool shows(const std::string& text) const { return tester.exists(find::text(text)); }
  const kit::DropdownMenu& menuOf(const std::string& id) const {
    return tester.widget<kit::DropdownMenu>(byKey("customer.project.menu-items." + id));
  }
};

TEST_F(ProjectsOverDevcloud, ARunningBuildMarksItsCardAndHoldsBackNewAppsAndDeletes) {
  signInWithTwoApps();
  const std::string building = controller->snapshot()->projects[0].id;
  const std::string other = controller->snapshot()->projects[1].id;
  controller->setSelectedProjectId(building);
  bool edited = false;
  tester.binding().spawn([](CustomerController* c, bool* done) -> awaitable<void> {
    co_await c->edit("메뉴에 가격을 넣어 주세요");
    *done = true;
  }(controller.get(), &edited));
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
  // The build's own wait ends too.
  ASSERT_TRUE(until([&] { return edited; }));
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
