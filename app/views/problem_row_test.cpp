#include "app/views/problem_row.hpp"

#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace problem_row_test {

using engine::WidgetRef;
namespace find = engine::find;

engine::Key key(const std::string& v) { return engine::ValueKey(v); }

TarvikProblemEntry entry(std::optional<std::string> code = "unused_import") {
  return {.path = "lib/main.dart",
          .line = 12,
          .column = 8,
          .severity = TarvikProblemSeverity::warning,
          .message = "Unused import: 'package:flutter/widgets.dart'.",
          .code = std::move(code)};
}

WidgetRef app(WidgetRef child) {
  return kit::KuvoApp({.home = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)}),
                       .theme = TarvikTheme::dark(),
                       .darkTheme = TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

TEST(TarvikProblemRow, StacksBelowItsThresholdAndShowsQuickFixOnlyWhenOffered) {
  struct Case {
    bool quickFix;
    bool code;
    double threshold;  // at scale 1
  };
  for (const Case& c : {Case{true, true, 548}, Case{false, true, 428}, Case{false, false, 332}, Case{true, false, 452}}) {
    EXPECT_EQ(TarvikProblemRow::wideThreshold(c.quickFix, c.code, 1.0), c.threshold);
    for (const double width : {c.threshold, c.threshold - 1}) {
      SCOPED_TRACE(std::to_string(width) + (c.quickFix ? " fix" : "") + (c.code ? " code" : ""));
      engine::WidgetTester t({800, 400});
      int opened = 0, fixed = 0;
      std::function<void()> onQuickFix;
      if (c.quickFix) onQuickFix = [&] { ++fixed; };
      t.pumpWidget(app(engine::SizedBox(
          {.width = width,
           .child = TarvikProblemRow({.entry = entry(c.code ? std::optional<std::string>("unused_import") : std::nullopt),
                                      .onOpen = [&] { ++opened; },
                                      .onQuickFix = onQuickFix,
                                      .openKey = key("open"),
                                      .quickFixKey = key("fix")})})));
      t.pumpAndSettle();
      const bool stacked = t.getCenter(find::text(entry().message)).dy > t.getRect(find::byKey(key("open"))).bottom;
      EXPECT_EQ(stacked, width < c.threshold);
      EXPECT_EQ(t.exists(find::byKey(key("fix"))), c.quickFix);
      t.tap(find::text(entry().message));  // the whole row opens
      t.tap(find::byKey(key("open")));
      if (c.quickFix) t.tap(find::byKey(key("fix")));
      t.pumpAndSettle();
      EXPECT_EQ(opened, 2);
      EXPECT_EQ(fixed, c.quickFix ? 1 : 0);
    }
  }
}

TEST(TarvikServerStatusLine, StateTextsByKind) {
  using Kind = TarvikServerStatusKind;
  struct Case {
    Kind kind;
    std::optional<std::string> detail;
    const char* want;
  };
  for (const Case& c : {Case{Kind::starting, {}, "시작 중"}, Case{Kind::running, {}, "실행 중"},
                        Case{Kind::exited, "1", "종료됨(코드 1)"}, Case{Kind::exited, {}, "종료됨(코드 ?)"},
                        Case{Kind::absent, "dart not found", "없음 — dart not found"},
                        Case{Kind::absent, {}, "없음 — 실행 파일을 찾을 수 없음"}}) {
    EXPECT_EQ(TarvikServerStatusLine::stateText(c.kind, c.detail), c.want);
  }
}

TEST(TarvikServerStatusLine, ShowsTheDetailUnlessRunningAndWrapsWithLargeText) {
  registerTarvikIcons();
  struct Case {
    TarvikServerStatusKind kind;
    double textScale;
    bool wantDetail;
    double wantRestartHeight;
  };
  for (const Case& c : {Case{TarvikServerStatusKind::running, 1.0, false, 32}, Case{TarvikServerStatusKind::exited, 1.0, true, 32},
                        Case{TarvikServerStatusKind::absent, 1.6, true, 48}}) {
    engine::WidgetTester t({900, 300});
    t.host().setMedia({.textScaleFactor = c.textScale});
    t.pumpWidget(app(engine::SizedBox(
        {.width = 800,
         .child = TarvikServerStatusLine({.kind = c.kind,
                                          .detail = "1",
                                          .restartFailure = "spawn failed",
                                          .onRestart = [] {},
                                          .trailing = engine::SizedBox({.key = key("chips"), .width = 40, .height = 10})})})));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(find::textContaining("종료됨(코드 1)")) || t.exists(find::textContaining("없음 — 1")), c.wantDetail);
    EXPECT_TRUE(t.exists(find::byKey(key("tarvik.problems.restart_failure_reason"))));
    EXPECT_EQ(t.getSize(find::byKey(key("tarvik.problems.restart_server_button"))).height, c.wantRestartHeight);
    // On one line the chips sit between the badge and the button; wrapped, they start a
    // run of their own only when there is no room, so compare the badge and the button.
    const bool oneLine = t.getRect(find::byKey(key("chips"))).width() > 40;
    EXPECT_EQ(oneLine, c.textScale <= 1.5);
  }
}

// --- goldens ---

TEST(TarvikProblemLook, RowsWideAndNarrowAtLargeText) {
  registerTarvikIcons();
  const double scale = 1.5;
  for (const auto& [name, width] : {std::pair{"problem_rows_wide", 900.0}, std::pair{"problem_rows_narrow", 360.0}}) {
    SCOPED_TRACE(name);
    engine::WidgetTester t({width + 32, 300});
    t.host().setMedia({.textScaleFactor = scale});
    TarvikProblemEntry error = entry();
    error.severity = TarvikProblemSeverity::error;
    error.message = "The method 'build' isn't defined for the type 'Foo'.";
    error.code = "undefined_method";
    TarvikProblemEntry hint = entry(std::nullopt);
    hint.severity = TarvikProblemSeverity::hint;
    hint.message = "Prefer const constructors.";
    t.pumpWidget(look_test::lookPage(
        engine::SizedBox({.width = width,
                          .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .children = {TarvikProblemRow({.entry = error, .selected = true, .onOpen = [] {}, .onQuickFix = [] {}}),
                                                                TarvikProblemRow({.entry = entry(), .onOpen = [] {}}),
                                                                TarvikProblemRow({.entry = hint, .onOpen = [] {}})}})}),
        scale, {width + 32, 300}));
    t.pumpAndSettle();
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark_x1.5.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(TarvikProblemLook, EachServerStatusKind) {
  registerTarvikIcons();
  engine::WidgetTester t({760, 420});
  engine::WidgetList lines;
  using Kind = TarvikServerStatusKind;
  for (const auto& [kind, detail, failure] :
       {std::tuple<Kind, std::optional<std::string>, std::optional<std::string>>{Kind::starting, {}, {}},
        {Kind::running, {}, {}},
        {Kind::absent, "dart 실행 파일을 PATH에서 찾을 수 없음", {}},
        {Kind::exited, "255", "포트가 이미 사용 중"}}) {
    lines.push_back(TarvikServerStatusLine(
        {.kind = kind,
         .detail = detail,
         .restartFailure = failure,
         .onRestart = [] {},
         .trailing = TarvikProblemBadge({.label = "오류 2", .tone = TarvikAlertTone::danger, .filled = false})}));
  }
  t.pumpWidget(look_test::lookPage(
      engine::SizedBox({.width = 700,
                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                 .spacing = 16,
                                                 .children = std::move(lines)})}),
      1.0, {760, 420}));
  t.pumpAndSettle();
  look_test::expectLookGolden(t, "problem_server_status", 1.0);
}

}  // namespace problem_row_test
}  // namespace tarvik::views
