#include "app/projects/views/deployment_presentation.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::deployment_presentation_test {
namespace {

using engine::find::byKey;
using engine::find::byType;
using namespace std::chrono_literals;

/// 2026-03-09 12:00:00 UTC.
DateTime at(std::chrono::microseconds offset = {}) {
  return DateTime{Microseconds{std::chrono::seconds(1773057600)} + offset, true};
}

TEST(DeploymentRelative, BoundariesOfEachUnit) {
  const DateTime now = at();
  const std::vector<std::pair<std::chrono::microseconds, std::string>> cases{
      {-5s, "방금"},
      {59s, "방금"},
      {60s, "1분 전"},
      {59min + 59s, "59분 전"},
      {60min, "1시간 전"},
      {23h + 59min, "23시간 전"},
      {24h, "어제"},
      {47h + 59min, "어제"},
      {48h, "3월 7일"},
      {24h * 40, "1월 28일"},
  };
  for (const auto& [ago, text] : cases) {
    EXPECT_EQ(deploymentRelative(DateTime{now.instant - ago, true}, now), text) << ago.count();
  }
}

ProjectDeploymentSnapshot snapshotOf(std::string name, std::string path) {
  ProjectDeploymentSnapshot s;
  s.project.name = std::move(name);
  s.project.path = std::move(path);
  return s;
}

DeploymentReleaseObservation releaseOf(DeploymentEnvironment environment, std::string requestId, DateTime observedAt,
                                       bool healthy = true) {
  return DeploymentReleaseObservation{.repository = "acme/app",
                                      .environment = environment,
                                      .requestId = std::move(requestId),
                                      .sourceSha = "0123456789abcdef0123456789abcdef01234567",
                                      .artifactDigest = "sha256:" + std::string(64, 'a'),
                                      .healthy = healthy,
                                      .observedAt = observedAt,
                                      .applicationUrl = "https://app.example.com"};
}

DeploymentHistoryRecord recordOf(std::string requestId, DateTime createdAt, std::string actor) {
  DeploymentHistoryRecord r;
  r.requestId = std::move(requestId);
  r.createdAt = createdAt;
  r.actor = std::move(actor);
  r.environment = DeploymentEnvironment::staging;
  return r;
}

/// Two apps on staging (the blog deployed later), the shop also on production.
std::vector<ProjectDeploymentSnapshot> twoApps(const DateTime& now) {
  auto shop = snapshotOf("Shop", "/p/shop");
  shop.configuration = DeploymentConfiguration::bare(DeploymentConnection("acme/shop", "deploy.yml", "main"));
  shop.releases[DeploymentEnvironment::staging] = releaseOf(DeploymentEnvironment::staging, "shop-s", at(-5s));
  shop.releases[DeploymentEnvironment::production] = releaseOf(DeploymentEnvironment::production, "shop-p", at(-31s));
  shop.catalog = DeploymentCatalogSnapshot{.versions = {}, .history = {recordOf("shop-s", at(-3h), "kim"), recordOf("shop-p", at(-50h), "lee")}};
  auto blog = snapshotOf("Blog", "/p/blog");
  blog.releases[DeploymentEnvironment::staging] = releaseOf(DeploymentEnvironment::staging, "blog-s", at(-20s), false);
  blog.catalog = DeploymentCatalogSnapshot{.versions = {}, .history = {recordOf("blog-s", at(-10min), "park")}};
  (void)now;
  return {shop, blog};
}

TEST(DeploymentEnvironmentCard, TheNewestAppPerEnvironmentAndFreshHealth) {
  const DateTime now = at();
  const auto apps = twoApps(now);
  const auto staging = deploymentEnvironmentCard(apps, std::nullopt, DeploymentEnvironment::staging, false, false, now);
  EXPECT_FALSE(staging.healthy);  // the blog is the newer deployment and reported unhealthy
  EXPECT_EQ(staging.badge, "확인 필요");
  EXPECT_EQ(staging.version, "0123456");
  EXPECT_EQ(staging.line, "Blog · 10분 전 · park");

  const auto production = deploymentEnvironmentCard(apps, std::nullopt, DeploymentEnvironment::production, false, false, now);
  EXPECT_FALSE(production.healthy);  // observed 31 s ago
  EXPECT_EQ(production.line, "Shop · 3월 7일 · lee");

  const auto shopStaging = deploymentEnvironmentCard(apps, "/p/shop", DeploymentEnvironment::staging, true, false, now);
  EXPECT_TRUE(shopStaging.healthy);
  EXPECT_EQ(shopStaging.badge, "정상");
  EXPECT_EQ(shopStaging.line, "3시간 전");
  EXPECT_EQ(deploymentEnvironmentCard(apps, "/p/shop", DeploymentEnvironment::staging, true, true, now).line,
            "3시간 전 · kim");

  const auto none = deploymentEnvironmentCard(apps, std::nullopt, DeploymentEnvironment::development, false, false, now);
  EXPECT_EQ(none.version, "연결 확인 필요");
  EXPECT_EQ(none.line, "확인된 배포 기록 없음");
  EXPECT_EQ(none.tooltip, "환경에 연결한 앱의 현재 버전을 확인하지 못했어요.");
}

TEST(DeploymentEnvironmentCard, HealthyOnlyWithinThirtySecondsAndNotInTheFuture) {
  const DateTime now = at();
  const std::vector<std::pair<std::chrono::microseconds, bool>> cases{
      {0s, true}, {30s, true}, {30s + 1us, false}, {31s, false}, {-1s, false}};
  for (const auto& [age, healthy] : cases) {
    auto app = snapshotOf("Shop", "/p/shop");
    app.releases[DeploymentEnvironment::staging] =
        releaseOf(DeploymentEnvironment::staging, "r", DateTime{now.instant - age, true});
    EXPECT_EQ(deploymentEnvironmentCard({app}, "/p/shop", DeploymentEnvironment::staging, true, false, now).healthy,
              healthy)
        << age.count();
  }
  // The overview tells an app without a connection from one that is not healthy.
  auto bare = snapshotOf("Shop", "/p/shop");
  EXPECT_EQ(deploymentEnvironmentCard({bare}, "/p/shop", DeploymentEnvironment::staging, true, true, now).badge, "미연결");
  bare.configuration = DeploymentConfiguration::bare(DeploymentConnection("acme/shop", "deploy.yml", "main"));
  EXPECT_EQ(deploymentEnvironmentCard({bare}, "/p/shop", DeploymentEnvironment::staging, true, true, now).badge,
            "확인 필요");
}

engine::WidgetRef onPage(engine::WidgetRef child, engine::Size size) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  return views::look_test::lookPage(engine::SizedBox({.width = size.width - 32, .child = std::move(child)}), 1.0, size);
}

const kit::Badge& badgeLabelled(engine::WidgetTester& t, const std::string& label) {
  return t.widget<kit::Badge>(engine::find::byPredicate([label](const engine::Widget& w) {
    const auto* badge = dynamic_cast<const kit::Badge*>(&w);
    const auto* text = badge ? badge->props.label.as<engine::Text>() : nullptr;
    return text != nullptr && text->props.text == label;
  }));
}

const engine::Text& textWidget(engine::WidgetTester& t, const std::string& content) {
  return t.widget<engine::Text>(engine::find::byPredicate([content](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    return text != nullptr && text->props.text == content;
  }));
}

TEST(DeploymentViews, BadgeDotsAndTextLines) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({400, 200});
  t.pumpWidget(onPage(engine::Column({.children = {DeploymentStatusBadge({.label = "진행 중", .running = true}),
                                                   DeploymentStatusBadge({.label = "실패", .danger = true, .running = true}),
                                                   deploymentText("one line"),
                                                   deploymentText("free", {.maxLines = std::nullopt})}}),
                      {400, 200}));
  t.pump();
  const auto& running = badgeLabelled(t, "진행 중");
  EXPECT_EQ(running.props.tone, CoreBadgeTone::info);
  EXPECT_FALSE(running.props.showDot);
  EXPECT_TRUE(static_cast<bool>(running.props.icon));
  const auto& failed = badgeLabelled(t, "실패");
  EXPECT_EQ(failed.props.tone, CoreBadgeTone::destructive);
  EXPECT_TRUE(failed.props.showDot);
  EXPECT_EQ(textWidget(t, "one line").props.maxLines, std::optional<int>(1));
  EXPECT_EQ(textWidget(t, "one line").props.overflow, std::optional(engine::TextOverflow::ellipsis));
  EXPECT_EQ(textWidget(t, "free").props.maxLines, std::nullopt);
}

TEST(DeploymentViews, CardsInOneRowFromSixHundredFiftyWideAndStackedBelow) {
  engine::ReducedMotion::Scope motion(true);
  const DateTime now = at();
  auto cards = [&](bool compact) {
    return DeploymentEnvironmentCardRow(
        {.snapshots = twoApps(now), .compact = compact, .now = [now] { return now; }});
  };
  engine::WidgetTester tester({960, 240});
  tester.pumpWidget(onPage(cards(false), {960, 240}));
  tester.pump();
  const auto dev = tester.getRect(byKey(engine::ValueKey(std::string("deployment.environment.development"))));
  const auto prod = tester.getRect(byKey(engine::ValueKey(std::string("deployment.environment.production"))));
  EXPECT_DOUBLE_EQ(dev.top, prod.top);
  views::look_test::expectLookGolden(tester, "deployment_environment_cards_wide", 1.0);

  engine::WidgetTester narrow({681, 520});  // 649 wide inside the padding
  narrow.pumpWidget(onPage(cards(true), {681, 520}));
  narrow.pump();
  const auto devNarrow = narrow.getRect(byKey(engine::ValueKey(std::string("deployment.environment.development"))));
  const auto prodNarrow = narrow.getRect(byKey(engine::ValueKey(std::string("deployment.environment.production"))));
  EXPECT_LT(devNarrow.bottom, prodNarrow.top);
  views::look_test::expectLookGolden(narrow, "deployment_environment_cards_stacked_compact", 1.0);
}

}  // namespace
}  // namespace tarvik::deployment_presentation_test
