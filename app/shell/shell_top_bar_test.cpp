#include "app/shell/shell_top_bar.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::shell_top_bar_test {

using engine::find::byKey;
using engine::find::text;

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

/// The segment of the view switch labelled `label`.
engine::Finder segment(const std::string& label) {
  return engine::find::byPredicate([label](const engine::Widget& w) {
    const auto* s = dynamic_cast<const engine::Semantics*>(&w);
    return s && s->props.properties.label == label;
  });
}

struct TopBarTheme {
  std::string name;
  kit::ThemeData theme;
  bool dark;
};

std::vector<TopBarTheme> topBarThemes() {
  return {{"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false},
          {"dark", views::TarvikTheme::dark(), true}};
}

engine::WidgetRef inApp(const TopBarTheme& theme, engine::WidgetRef child) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  return kit::KuvoApp({.home = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)}),
                       .theme = theme.theme,
                       .darkTheme = theme.theme,
                       .themeMode = theme.dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

/// A bar with every control, the identity over three projects.
struct FullBar {
  std::optional<std::string> branch = "feature/booking-calendar";
  TarvikWorkspaceView view = TarvikWorkspaceView::code;
  std::vector<TarvikWorkspaceView> chosen;
  std::vector<std::string> picked;
  int added = 0;
  std::vector<TarvikWorkspaceIdentity::Project> projects{{"동네 빵집 예약", "/work/bakery"},
                                                         {"헬스장 출석", "/work/gym"}};

  engine::WidgetRef widget() {
    return TarvikShellTopBar({.identity = TarvikWorkspaceIdentity({.name = "동네 빵집 예약",
                                                                    .path = std::string("/work/bakery"),
                                                                    .projects = projects,
                                                                    .onPick = [this](std::string p) { picked.push_back(p); },
                                                                    .onAddProject = [this] { ++added; }}),
                              .branch = branch,
                              .onBranch = [] {},
                              .statusLabel = std::string("저장됨"),
                              .statusHealthy = true,
                              .view = view,
                              .onView = [this](TarvikWorkspaceView v) { chosen.push_back(v); },
                              .onSplit = [] {},
                              .onRightPanel = [] {},
                              .onRun = [] {},
                              .onDeploy = [] {}});
  }
};

TEST(TarvikShellTopBar, BelowNineHundredTheBarDropsBranchStatusAndLabels) {
  engine::ReducedMotion::Scope motion(true);
  const auto theme = topBarThemes().front();
  for (const double width : {899.0, 900.0}) {
    SCOPED_TRACE(width);
    const bool compact = width < 900;
    engine::WidgetTester t({width, 48});
    FullBar bar;
    t.pumpWidget(inApp(theme, engine::SizedBox({.width = width, .child = bar.widget()})));
    t.pumpAndSettle();
    EXPECT_EQ(t.getSize(byKey(key("tarvik.top_bar"))).height, TarvikShellTopBar::kHeight);
    EXPECT_EQ(t.exists(byKey(key("tarvik.top_bar.branch"))), !compact);
    EXPECT_EQ(t.exists(text("/")), !compact);
    EXPECT_EQ(t.exists(byKey(key("tarvik.top_bar.status"))), !compact);
    EXPECT_LE(t.getSize(byKey(key("tarvik.top_bar.project"))).width, compact ? 60 : 250);
    for (const char* label : {"작업 현황", "실행", "배포"}) EXPECT_EQ(t.exists(text(label)), !compact) << label;
    EXPECT_TRUE(t.exists(byKey(key("tarvik.top_bar.run"))));
    EXPECT_TRUE(t.exists(byKey(key("tarvik.top_bar.deploy"))));
  }
}

TEST(TarvikShellTopBar, NoBranchNoSeparatorAndAbsentCallbacksHideTheirControls) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1200, 48});
  t.pumpWidget(inApp(topBarThemes().front(),
                     TarvikShellTopBar({.identity = TarvikWorkspaceIdentity({.name = "앱"}),
                                        .view = TarvikWorkspaceView::chat})));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(key("tarvik.top_bar.project"))));
  EXPECT_FALSE(t.exists(text("/")));
  for (const char* absent : {"tarvik.top_bar.branch", "tarvik.top_bar.status", "tarvik.top_bar.split",
                             "tarvik.top_bar.right_panel", "tarvik.top_bar.run", "tarvik.top_bar.deploy"}) {
    EXPECT_FALSE(t.exists(byKey(key(absent)))) << absent;
  }
  EXPECT_TRUE(t.exists(byKey(key("tarvik.top_bar.mode"))));
}

TEST(TarvikShellTopBar, OnlyAnotherViewCallsTheViewCallback) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1200, 48});
  FullBar bar;
  t.pumpWidget(inApp(topBarThemes().front(), bar.widget()));
  t.pumpAndSettle();
  t.tap(segment("코드"));
  t.pumpAndSettle();
  EXPECT_TRUE(bar.chosen.empty());
  t.tap(segment("미리보기"));
  t.pumpAndSettle();
  EXPECT_EQ(bar.chosen, std::vector{TarvikWorkspaceView::preview});
  EXPECT_EQ(TarvikShellTopBar::splitTooltip(TarvikWorkspaceView::code), "편집기 오른쪽으로 분할");
  EXPECT_EQ(TarvikShellTopBar::splitTooltip(TarvikWorkspaceView::preview), "미리보기와 나눠 보기");
}

TEST(TarvikWorkspaceIdentity, TheMenuMarksTheOpenProjectAndEndsWithAddProject) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool withProjects : {true, false}) {
    SCOPED_TRACE(withProjects);
    engine::WidgetTester t({1200, 400});
    FullBar bar;
    if (!withProjects) bar.projects.clear();
    t.pumpWidget(inApp(topBarThemes().front(), bar.widget()));
    t.pumpAndSettle();
    t.tap(byKey(key("tarvik.top_bar.project")));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(text("선택됨")), withProjects);
    EXPECT_EQ(t.exists(text("헬스장 출석")), withProjects);
    ASSERT_TRUE(t.exists(text("프로젝트 추가")));
    if (withProjects) {
      t.tap(text("헬스장 출석"));
      t.pumpAndSettle();
      EXPECT_EQ(bar.picked, std::vector<std::string>{"/work/gym"});
    } else {
      t.tap(text("프로젝트 추가"));
      t.pumpAndSettle();
      EXPECT_EQ(bar.added, 1);
    }
  }
}

TEST(TarvikWorkspaceIdentity, TheAvatarShowsTheWholeFirstCharacter) {
  for (const auto& [name, want] : {std::pair<std::string, std::string>{"동네 빵집", "동"},
                                   {"\U0001F469\u200D\U0001F4BB 개발", "\U0001F469\u200D\U0001F4BB"},
                                   {"e\u0301cole", "e\u0301"},
                                   {"", "?"}}) {
    EXPECT_EQ(firstCharacterOf(name), want) << name;
  }
}

TEST(TarvikShellTopBarGolden, UnderAndOverNineHundred) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& theme : topBarThemes()) {
    for (const double width : {760.0, 1100.0}) {
      const std::string name = "shell_top_bar_" + std::to_string(static_cast<int>(width)) + "_" + theme.name;
      SCOPED_TRACE(name);
      engine::WidgetTester t({width, 48});
      FullBar bar;
      t.pumpWidget(inApp(theme, engine::SizedBox({.width = width, .child = bar.widget()})));
      t.pumpAndSettle();
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace tarvik::shell_top_bar_test
