#include "app/views/tarvik_usage_overview.hpp"

#include "app/views/tarvik_look_test_support.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik::views {
namespace usage_overview_test {

TarvikUsageOverview sample() {
  TarvikUsageOverview d;
  d.periodLabel = "2026년 3월 1일 – 3월 15일";
  d.usagePercent = 62;
  d.usageCaption = "예산 ₩500,000 중 ₩310,200";
  d.requestCount = 12840;
  d.requestCaption = "지난달 같은 기간보다 18% 많음";
  const int counts[] = {320, 580, 1210, 0, 940, 760, 1450, 1320, 640, 220, 980, 1130, 870, 1560, 1340};
  for (int i = 0; i < 15; ++i) {
    d.days.push_back({.label = "3월 " + std::to_string(i + 1) + "일", .requests = counts[i], .warning = i == 6 || i == 13});
  }
  d.actors = {{.name = "김민수", .detail = "디자이너 · 고객 앱 3개", .requests = 5210},
              {.name = "설계 에이전트", .detail = "에이전트 · 매일 오전 실행 · 긴 설명이 붙은 자동화 작업의 이름", .requests = 3980},
              {.name = "이서연", .detail = "", .requests = 2150}};
  d.deployments = 34;
  d.productionDeployments = 12;
  d.stagingDeployments = 22;
  d.previewLinks = 7;
  d.otherUsersRequests = 1500;
  d.onExport = [] {};
  return d;
}

TEST(TarvikUsageOverview, BarHeightsScaleToTheBusiestDayUpTo240) {
  const std::vector<TarvikUsageDay> days{{.label = "a", .requests = 1}, {.label = "b", .requests = 1000}};
  const auto tall = TarvikUsageOverviewView::barHeights(days, 300);
  ASSERT_EQ(tall.size(), 2u);
  EXPECT_DOUBLE_EQ(tall[1], 240);
  EXPECT_DOUBLE_EQ(tall[0], 0.24);
  const auto low = TarvikUsageOverviewView::barHeights(days, 100);
  EXPECT_DOUBLE_EQ(low[1], 100);
  EXPECT_TRUE(TarvikUsageOverviewView::barHeights({}, 300).empty());
  EXPECT_TRUE(TarvikUsageOverviewView::barHeights({{.label = "a"}, {.label = "b"}}, 300).empty());
}

TEST(TarvikUsageOverview, SharesDiscardTheFractionAndCaptionsNeedBothSplits) {
  for (const auto& [requests, total, want] : {std::tuple{2, 3, "66%"}, {3, 3, "100%"}, {0, 3, "0%"}, {5, 0, "0%"},
                                              {1, 1000, "0%"}, {999, 1000, "99%"}}) {
    EXPECT_EQ(TarvikUsageOverviewView::shareText(requests, total), want) << requests << "/" << total;
  }
  TarvikUsageOverview d;
  d.deployments = 5;
  d.productionDeployments = 5;
  EXPECT_EQ(TarvikUsageOverviewView::deploymentCaption(d), "집계 연결 후 확인");
  d.stagingDeployments = 1234;
  EXPECT_EQ(TarvikUsageOverviewView::deploymentCaption(d), "운영 5 · 스테이징 1234");
}

TEST(TarvikUsageOverview, WideFromAThousandRealPixels) {
  EXPECT_TRUE(TarvikUsageOverviewView::isWide(1000));
  EXPECT_FALSE(TarvikUsageOverviewView::isWide(999));
  EXPECT_FALSE(TarvikUsageOverviewView::isWide(INFINITY));
}

TEST(TarvikUsageOverview, AbsentFiguresShowNoValueAndNoUnit) {
  engine::WidgetTester t({600, 1500});
  TarvikUsageOverview d = sample();
  d.usagePercent.reset();
  d.deployments.reset();
  d.previewLinks.reset();
  d.exporting = true;
  t.pumpWidget(look_test::lookRoot(TarvikUsageOverviewView({.data = d}), 1.0, {600, 1500}));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(engine::find::text("%")));
  EXPECT_FALSE(t.exists(engine::find::text("개")));
  EXPECT_TRUE(t.exists(engine::find::text("12,840")));
  EXPECT_EQ(t.findAll(engine::find::text("집계 연결 후 확인")).size(), 1u);
  EXPECT_TRUE(t.exists(engine::find::text("내보내는 중")));
  EXPECT_TRUE(t.exists(engine::find::text("그 외 1,500회")));
}

TEST(TarvikUsageOverview, ExportingDisablesTheButtonEvenWithACallback) {
  for (const bool exporting : {false, true}) {
    engine::WidgetTester t({1200, 800});
    int exports = 0;
    TarvikUsageOverview d = sample();
    d.onExport = [&] { ++exports; };
    d.exporting = exporting;
    t.pumpWidget(look_test::lookRoot(TarvikUsageOverviewView({.data = d}), 1.0, {1200, 800}));
    t.pumpAndSettle();
    t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.usage.export"))));
    t.pumpAndSettle();
    EXPECT_EQ(exports, exporting ? 0 : 1);
  }
}

TEST(TarvikAiUsageCard, TapsOpenOnlyWithACallback) {
  engine::WidgetTester t({320, 160});
  int opened = 0;
  t.pumpWidget(look_test::lookPage(engine::SizedBox({.width = 240,
                                                     .child = TarvikAiUsageCard({.percent = 62,
                                                                                 .fraction = 0.62,
                                                                                 .caption = "4월 1일에 초기화",
                                                                                 .onTap = [&] { ++opened; }})}),
                                   1.0, {320, 160}));
  t.pumpAndSettle();
  t.tap(engine::find::text("62%"));
  EXPECT_EQ(opened, 1);
}

TEST(TarvikUsageLook, Card) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    engine::WidgetTester t({300, 340});
    t.pumpWidget(look_test::lookPage(
        engine::SizedBox({.width = 240,
                          .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .spacing = 12,
                                                   .children = {TarvikAiUsageCard({.percent = 62,
                                                                                   .fraction = 0.62,
                                                                                   .caption = "4월 1일에 초기화",
                                                                                   .onTap = [] {}}),
                                                                TarvikAiUsageCard({.percent = 130, .fraction = 1.3,
                                                                                   .caption = "예산을 넘었습니다"}),
                                                                TarvikAiUsageCard({.caption = "사용량을 불러오는 중"})}})}),
        scale, {300, 340}));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "usage_card", scale);
  }
}

// 1,000 px is the wide form, 999 the narrow one with two figures a line, 439 one a line.
TEST(TarvikUsageLook, OverviewAtEachWidth) {
  for (const double width : {1000.0, 999.0, 439.0}) {
    SCOPED_TRACE(width);
    const engine::Size size{width, width >= 1000 ? 760.0 : 1500.0};
    engine::WidgetTester t(size);
    t.pumpWidget(look_test::lookRoot(TarvikUsageOverviewView({.data = sample()}), 1.0, size));
    t.pumpAndSettle();
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/usage_overview_" +
                                        std::to_string(static_cast<int>(width)) + "_dark_x1.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(TarvikUsageLook, OverviewWithAnEmptyChartAndNoActors) {
  engine::WidgetTester t({1100, 700});
  TarvikUsageOverview d = sample();
  for (auto& day : d.days) day.requests = 0;
  d.actors.clear();
  d.requestCount = 0;
  d.otherUsersRequests = 0;
  d.usagePercent.reset();
  d.stagingDeployments.reset();
  t.pumpWidget(look_test::lookRoot(TarvikUsageOverviewView({.data = d}), 1.0, {1100, 700}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("이 기간의 AI 요청이 없습니다")));
  EXPECT_TRUE(t.exists(engine::find::text("이 기간의 사용자가 없습니다")));
  look_test::expectLookGolden(t, "usage_overview_empty", 1.0);
}

}  // namespace usage_overview_test
}  // namespace tarvik::views
