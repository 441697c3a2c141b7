#include "app/main_window/renewal_app_detail.hpp"

#include "app/contracts/wire/iso_time.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/projects/deployment_controller.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tarvik::app_detail_test {

using engine::find::byKey;

engine::Key detailTestKey(const std::string& value) { return engine::ValueKey(value); }

ProjectEntry shopEntry(bool missing = false) {
  ProjectEntry e;
  e.path = "/work/apps/shop";
  e.name = "민아네 가게";
  e.source = ProjectSource::cloned;
  e.addedAt = parseIsoDateTime("2025-01-02T09:00:00");
  e.lastOpenedAt = parseIsoDateTime("2025-03-07T12:00:00");
  e.missing = missing;
  return e;
}

RenewalSession card(std::string id, std::string title, std::string status) {
  RenewalSession s;
  s.id = std::move(id);
  s.projectPath = "/work/apps/shop";
  s.projectName = "민아네 가게";
  s.title = std::move(title);
  s.status = std::move(status);
  s.agentName = "Claude Code";
  s.detail = "tarvik/login-tests";
  return s;
}

/// A view that counts how often it was created.
class CountedView final : public engine::StatefulWidget {
 public:
  CountedView(std::string label, int* created) : label(std::move(label)), created(created) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  std::string label;
  int* created;
};

class CountedViewState final : public engine::State<CountedView> {
 public:
  void initState() override { ++*widget().created; }
  engine::WidgetRef build(engine::BuildContext&) override {
    return renewalPanel(renewalText(widget().label, {.color = RenewalTokens::secondaryText}));
  }
};

std::unique_ptr<engine::StateBase> CountedView::createState() const { return std::make_unique<CountedViewState>(); }

struct DetailHarness {
  explicit DetailHarness(engine::Size size, double textScale = 1.0) : t(size), size(size), textScale(textScale) {
    views::registerTarvikIcons();
    props.entry = shopEntry();
    props.sessions = {card("s1", "로그인 테스트 추가", "실행 중"), card("s2", "결제 버튼 고치기", "검토 대기"),
                      card("s3", "메뉴 화면 정리", "완료")};
    props.onBack = [this] { events.push_back("back"); };
    props.onOpen = [this] { events.push_back("open"); };
    props.onLaunch = [this] { events.push_back("launch"); };
    props.onOpenSession = [this](const RenewalSession& s) { events.push_back("session " + s.id); };
    props.onShowBoard = [this] { events.push_back("board"); };
    props.onRename = [this] { events.push_back("rename"); };
    props.onRemove = [this] { events.push_back("remove"); };
    props.onPreview = [this] { events.push_back("preview"); };
    props.screens = [this](engine::BuildContext&) -> engine::WidgetRef { return CountedView("저장된 화면", &galleries); };
    props.preview = [](engine::BuildContext&) -> engine::WidgetRef {
      return renewalPanel(renewalText("화면 미리보기", {.color = RenewalTokens::secondaryText}));
    };
  }
  void show() {
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::MediaQuery(
             {.data = {.size = size, .textScaleFactor = textScale},
              .child = engine::ColoredBox({.color = RenewalTokens::frameBackground,
                                           .child = RenewalProjectDetail(props)})}),
         .theme = RenewalTokens::theme(),
         .darkTheme = RenewalTokens::theme(),
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  void tab(int number) {
    t.tap(byKey(detailTestKey("renewal.project.tab." + std::to_string(number))));
    t.pumpAndSettle();
  }
  bool has(const std::string& k) { return t.exists(byKey(detailTestKey(k))); }
  bool hasText(const std::string& text) { return t.exists(engine::find::text(text)); }
  engine::Rect rect(const std::string& k) { return t.getRect(byKey(detailTestKey(k))); }

  engine::WidgetTester t;
  engine::Size size;
  double textScale;
  RenewalProjectDetail::Props props;
  std::vector<std::string> events;
  int galleries = 0;
};

TEST(AppDetail, TabsSwitchTheContentAndTheScreensTabReloadsWhenPressedAgain) {
  engine::ReducedMotion::Scope motion(true);
  DetailHarness h({1280, 900});
  h.show();
  EXPECT_TRUE(h.has("renewal.project.overview.sessions"));
  // Two of three sessions on the overview; all three, counted, on the sessions tab.
  EXPECT_TRUE(h.has("renewal.project.session.s1"));
  EXPECT_TRUE(h.has("renewal.project.session.s2"));
  EXPECT_FALSE(h.has("renewal.project.session.s3"));

  h.tab(6);  // "로그" never reacts
  EXPECT_TRUE(h.hasText("로그"));
  EXPECT_TRUE(h.has("renewal.project.overview.sessions"));

  h.t.tap(byKey(detailTestKey("renewal.project.overview.all_sessions")));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.hasText("세션 3"));
  EXPECT_TRUE(h.hasText("3")) << "the tab's badge";
  for (const char* id : {"s1", "s2", "s3"}) EXPECT_TRUE(h.has(std::string("renewal.project.session.") + id));
  h.t.tap(byKey(detailTestKey("renewal.project.session.open.s3")));
  h.t.tap(byKey(detailTestKey("renewal.project.detail.launch")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.events, (std::vector<std::string>{"session s3", "launch"}));

  h.tab(3);
  EXPECT_EQ(h.galleries, 1);
  h.tab(3);
  EXPECT_EQ(h.galleries, 2) << "pressed while shown: the gallery loads again";
  h.tab(0);
  h.tab(3);
  EXPECT_EQ(h.galleries, 3) << "shown after another tab: a fresh gallery";

  // Without a deployment panel the tab says that no deployment is connected.
  h.tab(4);
  EXPECT_TRUE(h.has("renewal.unavailable"));
  h.tab(2);
  EXPECT_TRUE(h.hasText("위험 구역"));
  h.t.tap(byKey(detailTestKey("renewal.project.detail.rename")));
  h.t.tap(byKey(detailTestKey("renewal.project.detail.remove")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.events, (std::vector<std::string>{"session s3", "launch", "rename", "remove"}));
}

// A part of the page whose view was not given stays empty: no page about an unconnected
// team account at the end of the overview or in a tab.
TEST(AppDetail, PartsWithoutTheirViewStayEmpty) {
  engine::ReducedMotion::Scope motion(true);
  DetailHarness h({720, 1400});
  h.props.screens = {};
  h.props.preview = {};
  h.show();
  const auto noTeamPage = [&] {
    return h.has("renewal.unavailable") || h.t.exists(engine::find::textContaining("팀 계정이 연결되지"));
  };
  EXPECT_TRUE(h.has("renewal.project.overview.preview"));
  EXPECT_FALSE(noTeamPage()) << "the overview";
  for (const int tab : {3, 5}) {
    h.tab(tab);
    EXPECT_FALSE(noTeamPage()) << "tab " << tab;
  }
}

TEST(AppDetail, AMissingFolderLeavesOnlyWhatRenamesOrRemovesIt) {
  engine::ReducedMotion::Scope motion(true);
  DetailHarness h({1280, 900});
  h.props.entry = shopEntry(true);
  h.show();
  EXPECT_TRUE(h.hasText("폴더 없음"));
  for (const char* k : {"renewal.project.detail.preview", "renewal.project.detail.open", "renewal.project.detail.deploy"}) {
    h.t.tap(byKey(detailTestKey(k)));
  }
  h.tab(4);
  h.tab(5);
  EXPECT_TRUE(h.has("renewal.project.overview.sessions")) << "the deployment and environment tabs do not react";
  h.tab(1);
  h.t.tap(byKey(detailTestKey("renewal.project.detail.launch")));
  h.tab(2);
  h.t.tap(byKey(detailTestKey("renewal.project.detail.rename")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.events, std::vector<std::string>{"rename"});
}

TEST(AppDetail, LiveOnlyWithAFreshHealthyProductionObservation) {
  const DateTime now = parseIsoDateTime("2025-03-07T12:00:30Z");
  auto at = [&](std::chrono::seconds ago, bool healthy = true) {
    ProjectDeploymentSnapshot snapshot;
    snapshot.project = shopEntry();
    DeploymentReleaseObservation release;
    release.environment = DeploymentEnvironment::production;
    release.healthy = healthy;
    release.observedAt = DateTime{now.instant - ago, true};
    snapshot.releases[DeploymentEnvironment::production] = release;
    return std::optional<ProjectDeploymentSnapshot>(snapshot);
  };
  using std::chrono::seconds;
  EXPECT_TRUE(renewalAppIsLive(at(seconds(30)), now));
  EXPECT_FALSE(renewalAppIsLive(at(seconds(31)), now));
  EXPECT_FALSE(renewalAppIsLive(at(seconds(-1)), now)) << "dated in the future";
  EXPECT_FALSE(renewalAppIsLive(at(seconds(5), false), now));
  EXPECT_FALSE(renewalAppIsLive(std::nullopt, now));
  auto staging = at(seconds(1));
  staging->releases[DeploymentEnvironment::staging] = staging->releases.at(DeploymentEnvironment::production);
  staging->releases.erase(DeploymentEnvironment::production);
  EXPECT_FALSE(renewalAppIsLive(staging, now));

  auto connected = at(seconds(1));
  connected->configuration = DeploymentConfiguration::bare(DeploymentConnection("acme/shop", "deploy.yml", "main"));
  EXPECT_EQ(renewalAppDetailSubtitle(shopEntry(), connected), "shop · main");
  EXPECT_EQ(renewalAppDetailSubtitle(shopEntry(), std::nullopt), "shop");
}

TEST(AppDetail, HeaderAndOverviewFollowTheWidth) {
  engine::ReducedMotion::Scope motion(true);
  for (const double width : {849.0, 850.0}) {
    SCOPED_TRACE(width);
    DetailHarness h({width, 900});
    h.show();
    const auto name = h.rect("renewal.project.detail.name");
    const auto deploy = h.rect("renewal.project.detail.deploy");
    if (width >= 850) {
      EXPECT_LT(deploy.top, name.bottom) << "the buttons stand beside the title";
    } else {
      EXPECT_GT(deploy.top, name.bottom) << "the buttons stand under the title";
    }
  }
  // Content 1000 wide (page 1072) at text scale 1: the preview beside; at 1.3 it drops under.
  for (const double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    DetailHarness h({1072, 900}, scale);
    h.show();
    const auto sessions = h.rect("renewal.project.overview.sessions");
    const auto preview = h.rect("renewal.project.overview.preview");
    if (scale == 1.0) {
      EXPECT_GE(preview.left, sessions.right);
      EXPECT_EQ(preview.right - preview.left, 340);
    } else {
      EXPECT_GE(preview.top, sessions.bottom);
      EXPECT_EQ(preview.bottom - preview.top, 520);
    }
  }
}

void expectDetailGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(AppDetailGolden, ItsTabs) {
  engine::ReducedMotion::Scope motion(true);
  DetailHarness h({1200, 760});
  h.show();
  expectDetailGolden(h.t, "app_detail_overview");
  h.tab(1);
  expectDetailGolden(h.t, "app_detail_sessions");
  h.tab(2);
  expectDetailGolden(h.t, "app_detail_settings");
  h.t.tap(byKey(detailTestKey("renewal.project.detail.metadata")));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.has("renewal.project.metadata.dialog"));
  EXPECT_TRUE(h.t.exists(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const kit::SelectableText*>(&w);
    return text && text->props.text == "2025.3.7";
  })));
  expectDetailGolden(h.t, "app_detail_metadata");
  h.t.tap(byKey(detailTestKey("renewal.project.metadata.close")));
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.has("renewal.project.metadata.dialog"));

  DetailHarness narrow({720, 900});
  narrow.props.entry = shopEntry(true);
  narrow.show();
  expectDetailGolden(narrow.t, "app_detail_missing_narrow");
}

}  // namespace tarvik::app_detail_test
