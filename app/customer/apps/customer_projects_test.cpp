#include "app/customer/apps/customer_projects.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_projects_test {

using namespace std::chrono_literals;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

/// Local noon of a calendar date.
platform::WallTime localNoon(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::chrono::time_point_cast<platform::WallTime::duration>(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
}

CustomerProject app(std::string id, std::string name, std::optional<std::string> preview = std::nullopt) {
  CustomerProject project;
  project.id = id;
  project.name = std::move(name);
  project.previewUrl = std::move(preview);
  CustomerRevision base{.id = id + "-r1", .label = "기본 앱", .createdAt = platform::WallTime(std::chrono::seconds(1'700'000'000))};
  project.revisions = {base};
  project.currentRevisionId = base.id;
  return project;
}

TEST(CustomerProjectGrid, ColumnsAndWidenedCards) {
  struct Case {
    double width;
    bool home;
    std::size_t apps;
    CustomerProjectGrid want;
  };
  const std::vector<Case> cases{
      // One app in three columns: it is 30 wider, the new-app card is not.
      {1028, false, 1, {3, 1, 30, (1028 - 32 - 30) / 3.0}},
      {1028, false, 2, {3, 2, 30, (1028 - 32 - 60) / 3.0}},
      {1028, false, 3, {3, 0, 0, (1028 - 32) / 3.0}},
      {1000, false, 5, {3, 0, 0, (1000 - 32) / 3.0}},
      {999.5, false, 1, {2, 1, 30, (999.5 - 16 - 30) / 2.0}},
      {620, false, 0, {2, 0, 0, (620 - 16) / 2.0}},
      {619, false, 4, {1, 0, 0, 619}},
      // Home has at most two columns and never widens.
      {1028, true, 1, {2, 0, 0, (1028 - 16) / 2.0}},
      {600, true, 1, {1, 0, 0, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(customerProjectGrid(c.width, c.home, c.apps), c.want) << c.width << " " << c.apps;
  }
  EXPECT_EQ(customerProjectSummaryColumns(900), 4);
  EXPECT_EQ(customerProjectSummaryColumns(899), 2);
  EXPECT_EQ(customerProjectSummaryColumns(440), 2);
  EXPECT_EQ(customerProjectSummaryColumns(439), 1);
  EXPECT_EQ(customerProjectsPanelMinHeight(600), 400);
  EXPECT_EQ(customerProjectsPanelMinHeight(900), 612);
  EXPECT_EQ(customerProjectsPanelMinHeight(1400), 900);
}

TEST(CustomerProjectDay, TodayYesterdayAndMonthDay) {
  struct Case {
    platform::WallTime time;
    platform::WallTime now;
    const char* want;
  };
  const std::vector<Case> cases{
      {localNoon(2026, 5, 20, 0, 1), localNoon(2026, 5, 20, 23, 59), "오늘"},
      {localNoon(2026, 5, 19, 23, 59), localNoon(2026, 5, 20, 0, 1), "어제"},
      // The last day of the month before, seen on the first.
      {localNoon(2026, 4, 30, 8), localNoon(2026, 5, 1, 9), "어제"},
      {localNoon(2025, 12, 31, 22), localNoon(2026, 1, 1, 1), "어제"},
      {localNoon(2026, 3, 7), localNoon(2026, 9, 1), "3월 7일"},
      {localNoon(2026, 5, 18), localNoon(2026, 5, 20), "5월 18일"},
      // No year: a date of last year reads like this year's.
      {localNoon(2025, 11, 12), localNoon(2026, 5, 20), "11월 12일"},
  };
  for (const Case& c : cases) EXPECT_EQ(customerProjectDay(c.time, c.now), c.want) << c.want;
}

TEST(CustomerRecentRevisions, KeepsTheEightNewestOfAllApps) {
  std::vector<CustomerProject> projects{app("a", "가"), app("b", "나")};
  projects[0].revisions.clear();
  for (int i = 0; i < 12; ++i) {
    projects[0].revisions.push_back({.id = "a" + std::to_string(i), .label = "A", .createdAt = platform::WallTime(std::chrono::seconds(100 + 10 * i))});
  }
  projects[1].revisions.clear();
  for (int i = 0; i < 3; ++i) {
    projects[1].revisions.push_back({.id = "b" + std::to_string(i), .label = "B", .createdAt = platform::WallTime(std::chrono::seconds(105 + 50 * i))});
  }
  std::vector<std::string> ids;
  for (const auto& [project, revision] : customerRecentRevisions(projects)) ids.push_back(revision->id);
  // a: 100..210 in steps of 10; b: 105, 155, 205.
  EXPECT_EQ(ids, (std::vector<std::string>{"a11", "b2", "a10", "a9", "a8", "a7", "a6", "b1"}));
}

TEST(CustomerLivePreviews, OnlyAreasThatShowStayLive) {
  const engine::Rect viewport = engine::Rect::fromLTWH(0, 0, 800, 600);
  const auto live = customerLivePreviews({{"in", engine::Rect::fromLTWH(10, 10, 100, 170)},
                                          {"half", engine::Rect::fromLTWH(10, 500, 100, 170)},
                                          {"touching", engine::Rect::fromLTWH(10, 600, 100, 170)},
                                          {"above", engine::Rect::fromLTWH(10, -170, 100, 170)},
                                          {"peeking", engine::Rect::fromLTWH(10, -169, 100, 170)}},
                                         viewport);
  EXPECT_EQ(live, (std::set<std::string>{"half", "in", "peeking"}));
}

class Projects : public ::testing::Test {
 protected:
  Projects() {
    // The day labels follow the local calendar: the goldens are drawn in Korea's.
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
    views::registerTarvikIcons();
  }

  void setApps(std::vector<CustomerProject> projects, std::string email = "owner@example.com") {
    CustomerSnapshot snapshot;
    snapshot.account.email = std::move(email);
    snapshot.account.displayName = "민아";
    snapshot.projects = std::move(projects);
    controller_->setSnapshot(std::move(snapshot));
  }
  platform::WallTime now() { return tester_.clock().wallNow(); }

  void show(bool home, double width, double height, bool canStart = true) {
    tester_.host().setSize(Size{width, height}, 1.0);
    auto* opened = &opened_;
    auto* previews = &previews_;
    std::function<void()> onNewApp;
    if (canStart) onNewApp = [this] { ++newApps_; };
    tester_.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox({.color = engine::Color(0xFF0D0F12u), .child = CustomerProjects({.controller = controller_.get(),
                                   .home = home,
                                   .onNewApp = onNewApp,
                                   .onOpen = [opened](const CustomerProject& p) { opened->push_back("open:" + p.id); },
                                   .onShare = [opened](const CustomerProject& p) { opened->push_back("share:" + p.id); },
                                   .previewBuilder = [previews](const std::string& url, int reload) -> engine::WidgetRef {
                                     previews->push_back(url + "#" + std::to_string(reload));
                                     return engine::ColoredBox(
                                         {.key = engine::ValueKey("stub:" + url),
                                          .color = engine::Color(0xFFE8F1FF),
                                          .child = engine::Center({.child = engine::Text(
                                                                       {.text = "가게", .style = {.color = engine::Color(0xFF1B2A44), .fontSize = 60}})})});
                                   }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester_.pumpAndSettle();
  }
  bool shows(const std::string& text) const { return tester_.exists(find::text(text)); }
  void expectGolden(const std::string& name) {
    const auto result = tester_.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }
  /// Some match of `what` lies within the first match of `area`.
  bool inside(const engine::Finder& area, const engine::Finder& what) const {
    const auto outer = tester_.getRect(area);
    for (engine::Element* e : tester_.findAll(what)) {
      auto* box = dynamic_cast<engine::RenderBox*>(e->findRenderObject());
      if (!box) continue;
      const auto at = box->localToGlobal({0, 0});
      if (at.dx >= outer.left && at.dy >= outer.top && at.dx <= outer.right && at.dy <= outer.bottom) return true;
    }
    return false;
  }
  const kit::DropdownMenu& menuOf(const std::string& id) const {
    return tester_.widget<kit::DropdownMenu>(byKey("customer.project.menu-items." + id));
  }

  engine::ReducedMotion::Scope motion_{true};
  WidgetTester tester_{Size{1100, 760}};
  testing::OfflineCustomerController controller_{tester_.loop(), tester_.clock()};
  std::vector<std::string> opened_;
  std::vector<std::string> previews_;
  int newApps_ = 0;
};

TEST_F(Projects, OneAppInThreeColumnsIsWiderThanTheNewAppCard) {
  // 1100 − 2 × 36 = 1028 for the grid: three columns.
  setApps({app("p1", "동네 빵집 앱", "https://p1.example.com/")});
  show(false, 1100, 760);
  EXPECT_TRUE(shows("내 앱"));
  EXPECT_TRUE(shows("1개"));
  const double f = (1028 - 32 - 30) / 3.0;
  const auto card = tester_.getRect(byKey("customer.project.p1"));
  const auto added = tester_.getRect(byKey("customer.projects.new-card"));
  EXPECT_NEAR(card.width(), f + 30, 1e-6);
  EXPECT_NEAR(added.width(), f, 1e-6);
  EXPECT_DOUBLE_EQ(added.height(), 314);
  EXPECT_DOUBLE_EQ(card.top, added.top);
  EXPECT_NEAR(added.left - card.right, 16, 1e-6);
  EXPECT_TRUE(shows("미리보기 중"));
  EXPECT_TRUE(shows("공유하면 미리보기 링크가 열려요"));
  // The live page got the address and the revision's reload number.
  ASSERT_FALSE(previews_.empty());
  EXPECT_EQ(previews_.back().substr(0, previews_.back().find('#')), "https://p1.example.com/");
  expectGolden("projects_apps_one");

  tester_.tap(byKey("customer.preview.p1"));
  tester_.tap(byKey("customer.project.share.p1"));
  tester_.tap(byKey("customer.projects.new-card"));
  EXPECT_EQ(opened_, (std::vector<std::string>{"open:p1", "share:p1"}));
  EXPECT_EQ(newApps_, 1);
}

TEST_F(Projects, PreviewAddressesFollowTheEditorsRule) {
  setApps({app("a", "가", "http://127.0.0.1:8082/p/"), app("b", "나", "http://example.com/p/"), app("c", "다")});
  show(false, 1100, 760);
  EXPECT_TRUE(tester_.exists(byKey("stub:http://127.0.0.1:8082/p/")));
  EXPECT_FALSE(tester_.exists(byKey("stub:http://example.com/p/")));
  // A refused address and no address both wait for a preview.
  EXPECT_EQ(tester_.findAll(find::text("미리보기를 준비하고 있어요")).size(), 2u);
  EXPECT_EQ(tester_.findAll(find::text("준비 중")).size(), 2u);
  // As many apps as columns: no card is widened.
  EXPECT_NEAR(tester_.getRect(byKey("customer.project.a")).width(), (1028 - 32) / 3.0, 1e-6);
}

TEST_F(Projects, ACardScrolledAwayReleasesItsPageAndShowsTheLastFrame) {
  std::vector<CustomerProject> apps;
  for (int i = 0; i < 9; ++i) apps.push_back(app("p" + std::to_string(i), "앱 " + std::to_string(i), "https://p" + std::to_string(i) + ".example.com/"));
  setApps(apps);
  show(false, 1100, 700);
  auto live = [&](int i) { return tester_.exists(byKey("stub:https://p" + std::to_string(i) + ".example.com/")); };
  auto frame = [&](int i) { return tester_.exists(byKey("customer.preview-frame.p" + std::to_string(i))); };
  EXPECT_TRUE(live(0));
  // The fourth row (the new-app card's row) is far below; the third is below the fold.
  EXPECT_FALSE(live(6));
  EXPECT_FALSE(frame(6));

  tester_.scrollAt({550, 400}, {0, 900});
  tester_.pumpAndSettle();
  EXPECT_TRUE(live(6));
  EXPECT_FALSE(live(0));
  EXPECT_TRUE(frame(0));
  const engine::Image last = tester_.widget<engine::RawImage>(byKey("customer.preview-frame.p0")).props.config.image;
  EXPECT_GT(last.width(), 0);

  tester_.scrollAt({550, 400}, {0, -900});
  tester_.pumpAndSettle();
  EXPECT_TRUE(live(0));
  EXPECT_FALSE(frame(0));
}

TEST_F(Projects, HomeIsSideBySideFromExactly1050) {
  std::vector<CustomerProject> apps{app("p1", "동네 빵집 앱", "https://p1.example.com/"), app("p2", "꽃집 예약")};
  apps[0].shareUrl = "https://s.example.com/1";
  apps[0].shareExpiresAt = now() + 72h;
  // Closed links: expired, or without an expiry.
  apps[1].shareUrl = "https://s.example.com/2";
  apps[1].shareExpiresAt = now() - 1s;
  apps[1].revisions.push_back({.id = "p2-r2", .label = "메뉴에 가격 추가", .createdAt = now()});
  apps[1].currentRevisionId = "p2-r2";
  setApps(apps);

  // 1050 of content between sides of 36; the page is 600 high.
  show(true, 1122, 600);
  const auto panel = tester_.getRect(byKey("customer.projects-panel"));
  const auto revisions = tester_.getRect(byKey("customer.revisions-panel"));
  EXPECT_DOUBLE_EQ(revisions.width(), 380);
  EXPECT_DOUBLE_EQ(panel.top, revisions.top);
  EXPECT_GE(panel.height(), 400);
  EXPECT_GE(revisions.height(), 400);
  EXPECT_TRUE(shows("민아님, 앱이 잘 돌아가고 있어요"));
  EXPECT_TRUE(shows("홈"));
  // Home has no new-app card and no menus.
  EXPECT_FALSE(tester_.exists(byKey("customer.projects.new-card")));
  EXPECT_FALSE(tester_.exists(byKey("customer.project.menu.p1")));
  EXPECT_TRUE(shows("공유하면 미리보기 링크가 열려요"));
  EXPECT_EQ(tester_.findAll(find::text("반영됨")).size(), 2u);
  EXPECT_EQ(tester_.findAll(find::text("이전 버전")).size(), 1u);
  EXPECT_TRUE(shows("오늘"));
  // Counters: apps, revisions, previews, open links.
  for (const auto& [key, number] : std::vector<std::pair<std::string, std::string>>{
           {"customer.summary.0", "2"}, {"customer.summary.1", "3"}, {"customer.summary.2", "1"}, {"customer.summary.3", "1"}}) {
    EXPECT_TRUE(inside(byKey(key), find::text(number))) << key;
  }
  expectGolden("projects_home_wide");

  show(true, 1121.9, 600);
  const auto stackedPanel = tester_.getRect(byKey("customer.projects-panel"));
  const auto stackedRevisions = tester_.getRect(byKey("customer.revisions-panel"));
  EXPECT_NEAR(stackedRevisions.top - stackedPanel.bottom, 16, 1e-6);
  EXPECT_NEAR(stackedRevisions.width(), 1121.9 - 72, 1e-6);
  EXPECT_LT(stackedPanel.height(), 400);
}

TEST_F(Projects, HomeWithoutRevisionsAndANarrowWindow) {
  std::vector<CustomerProject> apps{app("p1", "동네 빵집 앱")};
  apps[0].revisions.clear();
  setApps(apps);
  show(true, 560, 900);
  EXPECT_TRUE(shows("앱을 고치면 수정 내역이 여기에 보여요."));
  EXPECT_TRUE(shows("0"));
  expectGolden("projects_home_narrow");
}

TEST_F(Projects, WhileNothingCanBeDeletedTheMenuSaysSo) {
  setApps({app("p1", "동네 빵집 앱"), app("p2", "꽃집 예약")});
  show(false, 1100, 760, false);
  // No new app while a build runs.
  EXPECT_TRUE(shows("지금 만드는 앱이 끝나면 새로 만들 수 있어요"));
  EXPECT_FALSE(tester_.widget<CustomerButton>(byKey("customer.projects.new")).props.onPressed);
  tester_.tap(byKey("customer.projects.new-card"));
  EXPECT_EQ(newApps_, 0);
  expectGolden("projects_apps_no_new");
  EXPECT_FALSE(menuOf("p1").props.items[2].disabled);

  // Offline: nothing can be deleted.
  CustomerSnapshot offline = *controller_->snapshot();
  offline.offline = true;
  controller_->setSnapshot(offline);
  tester_.pumpAndSettle();
  const auto& items = menuOf("p1").props.items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, "고치기");
  EXPECT_EQ(items[1].label, "공유");
  EXPECT_EQ(items[2].label, "앱 삭제");
  EXPECT_TRUE(items[2].disabled);
}

TEST_F(Projects, TheDeleteDialogWantsTheExactNameAndClosesWhenTheAppGoes) {
  setApps({app("p1", "동네 빵집 앱"), app("p2", "꽃집 예약")});
  show(false, 1100, 760);
  (*menuOf("p1").props.items[2].onSelected)();
  tester_.pumpAndSettle();
  ASSERT_TRUE(tester_.exists(byKey("customer.project.delete-dialog")));
  EXPECT_TRUE(shows("동네 빵집 앱을 삭제할까요?"));
  auto submitEnabled = [&] {
    return static_cast<bool>(tester_.widget<CustomerButton>(byKey("customer.project.delete-submit")).props.onPressed);
  };
  EXPECT_FALSE(submitEnabled());
  expectGolden("projects_delete_dialog");
  for (const auto& [typed, enabled] : std::vector<std::pair<std::string, bool>>{
           {"동네 빵집", false}, {"동네  빵집 앱", false}, {"  동네 빵집 앱 ", true}, {"동네 빵집 앱", true}}) {
    tester_.enterText(byKey("customer.project.delete-confirmation"), typed);
    tester_.pump();
    EXPECT_EQ(submitEnabled(), enabled) << typed;
  }
  tester_.enterText(byKey("customer.project.delete-confirmation"), "DONGNE");
  tester_.pump();
  // Enter with a name that does not match does nothing.
  tester_.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  tester_.pumpAndSettle();
  EXPECT_FALSE(shows("삭제 중…"));
  EXPECT_TRUE(tester_.exists(byKey("customer.project.delete-dialog")));

  // Deleted on another device: the idle dialog closes by itself.
  setApps({app("p2", "꽃집 예약")});
  tester_.pumpAndSettle();
  EXPECT_FALSE(tester_.exists(byKey("customer.project.delete-dialog")));
  EXPECT_FALSE(tester_.exists(byKey("customer.project.p1")));
}

TEST_F(Projects, TheDeleteDialogClosesWhenAnotherAccountSignsIn) {
  setApps({app("p1", "동네 빵집 앱")});
  show(false, 1100, 760);
  (*menuOf("p1").props.items[2].onSelected)();
  tester_.pumpAndSettle();
  ASSERT_TRUE(tester_.exists(byKey("customer.project.delete-dialog")));
  // The same app id under another account.
  setApps({app("p1", "동네 빵집 앱")}, "other@example.com");
  tester_.pumpAndSettle();
  EXPECT_FALSE(tester_.exists(byKey("customer.project.delete-dialog")));
}

TEST_F(Projects, AFailedDeleteKeepsTheDialogWithTheErrorAndTheName) {
  setApps({app("p1", "동네 빵집 앱")});
  show(false, 1100, 760);
  (*menuOf("p1").props.items[2].onSelected)();
  tester_.pumpAndSettle();
  tester_.enterText(byKey("customer.project.delete-confirmation"), "동네 빵집 앱");
  tester_.pump();
  // The offline test client reaches no server.
  tester_.tap(byKey("customer.project.delete-submit"));
  tester_.pump();
  // A refused connection can end the delete within that one pump.
  if (controller_->busy()) {
    EXPECT_TRUE(shows("삭제 중…"));
  }
  ASSERT_TRUE(tester_.runAsync([&] { return !controller_->busy(); }));
  tester_.pumpAndSettle();
  ASSERT_TRUE(tester_.exists(byKey("customer.project.delete-dialog")));
  ASSERT_TRUE(controller_->message());
  EXPECT_TRUE(tester_.exists(byKey("customer.project.delete-error")));
  EXPECT_TRUE(shows(*controller_->message()));
  EXPECT_EQ(tester_.widget<CustomerField>(byKey("customer.project.delete-confirmation")).props.controller->text(),
            "동네 빵집 앱");
  expectGolden("projects_delete_failed");
  // The user can try again at once.
  EXPECT_TRUE(tester_.widget<CustomerButton>(byKey("customer.project.delete-submit")).props.onPressed);
  EXPECT_EQ(tester_.widget<CustomerButton>(byKey("customer.project.delete-submit")).props.label, "삭제");
}

}  // namespace customer_projects_test
}  // namespace tarvik
