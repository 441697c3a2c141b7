#include "app/language/editor/problems_panel.hpp"

#include "app/views/problem_row.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace problems_panel_test {

using engine::WidgetRef;
namespace find = engine::find;
using S = TarvikProblemSeverity;

engine::Finder byKey(const std::string& v) { return find::byKey(engine::ValueKey(v)); }

TarvikProblemEntryRef problem(S severity, std::string message, int line = 3) {
  return std::make_shared<const TarvikProblemEntry>(
      TarvikProblemEntry{.path = "lib/main.dart", .line = line, .column = 5, .severity = severity, .message = std::move(message)});
}

struct Panel {
  engine::WidgetTester t{{720, 480}};
  std::vector<std::string> events;
  std::vector<TarvikProblemEntryRef> opened;

  Panel() { views::registerTarvikIcons(); }
  void show(ProblemsState state, bool sink = true, bool rows = true) {
    TarvikProblemsPanel::Props p{.state = std::move(state)};
    if (sink) {
      p.onEvent = [this](const ProblemsEvent& e) { events.push_back(std::to_string(e.index())); };
    }
    if (rows) p.onRow = [this](const TarvikProblemEntryRef& e) { opened.push_back(e); };
    // On the surface of the bottom pane it lives in.
    const engine::Color surface =
        kit::CoreColorToToolkit::toValue(views::TarvikTheme::dark().colorScheme().resolve(CoreColor(CoreColorToken::surface)));
    t.pumpWidget(kit::KuvoApp({.home = engine::ColoredBox({.color = surface, .child = TarvikProblemsPanel(std::move(p))}),
                               .theme = views::TarvikTheme::dark(),
                               .darkTheme = views::TarvikTheme::dark(),
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  bool enabled(const std::string& k) { return t.widget<kit::Button>(byKey(k)).props.enabled.value_or(true); }
  bool shows(const std::string& text) { return t.exists(find::textContaining(text)); }
};

ProblemsState stateWith(std::vector<TarvikProblemEntryRef> entries, std::set<S> severities = ProblemsState::allSeverities()) {
  return {.entries = std::move(entries), .selectedSeverities = std::move(severities)};
}

ProblemsState absent(ProblemsState state) {
  state.serverStatus = LanguageServerAbsent{"`dart` 명령을 PATH 에서 찾지 못했어요."};
  return state;
}

TEST(TarvikProblemsPanel, ToolbarAndBodyFollowTheEntriesAndTheFilter) {
  struct Case {
    const char* name;
    ProblemsState state;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const auto warning = problem(S::warning, "unused");
  const Case cases[] = {
      {"nothing", stateWith({}),
       {"오류 0", "경고 0", "정보 0", "문제 없음"},
       {"Σ 전체", "힌트", "전체 보기"}},
      {"one warning, errors only", stateWith({warning}, {S::error}),
       {"Σ 전체 1", "오류 0", "경고 1", "정보 0", "힌트 0", "선택한 유형의 문제 없음", "전체 보기"},
       {"unused"}},
      {"no severity", stateWith({warning}, {}), {"문제 유형을 선택해 주세요"}, {"unused"}},
      {"shown", stateWith({warning}), {"unused", "lib/main.dart:3:5"}, {"문제 없음"}},
      {"no language server", absent(stateWith({})), {"언어 서버가 없어 문제를 확인하지 못했어요"}, {"문제 없음"}},
      {"no language server, problems kept", absent(stateWith({warning})), {"unused"}, {"언어 서버가 없어"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    p.show(c.state);
    for (const auto& text : c.shown) EXPECT_TRUE(p.shows(text)) << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(p.shows(text)) << text;
  }
}

TEST(TarvikProblemsPanel, TheQuickFixAreaFollowsItsStatus) {
  const auto error = problem(S::error, "missing return");
  LspQuickFix applicable{.title = "Add return", .edits = {LspTextEdit{}}};
  LspQuickFix disabled{.title = "Wrap in try", .disabledReason = "선택 범위가 너무 큽니다"};
  LspQuickFix empty{.title = "Nothing to do"};
  struct Case {
    ProblemQuickFixStatus status;
    std::vector<LspQuickFixRef> fixes;
    const char* line;
    const char* request;
    bool requestEnabled;
  };
  const Case cases[] = {
      {ProblemQuickFixStatus::idle, {}, "언어 서버가 제공하는 수정 제안을 조회할 수 있습니다.", "제안 조회", true},
      {ProblemQuickFixStatus::loading, {}, "빠른 수정 조회 중…", "다시 조회", false},
      {ProblemQuickFixStatus::ready,
       {std::make_shared<const LspQuickFix>(applicable), std::make_shared<const LspQuickFix>(disabled),
        std::make_shared<const LspQuickFix>(empty)},
       "적용할 수정을 선택해 주세요. 파일은 자동 저장하지 않습니다.",
       "다시 조회",
       true},
  };
  for (const Case& c : cases) {
    Panel p;
    ProblemsState s = stateWith({error});
    s.selected = error;
    s.quickFix = ProblemQuickFixState::of(c.status, std::nullopt, c.fixes);
    p.show(s);
    const std::string status(platform::enumValueName(c.status));
    EXPECT_TRUE(p.t.exists(byKey("tarvik.problems.quick_fix." + status))) << status;
    EXPECT_TRUE(p.shows(c.line)) << status;
    EXPECT_TRUE(p.shows(c.request)) << status;
    EXPECT_EQ(p.enabled("tarvik.problems.quick_fix_request"), c.requestEnabled) << status;
    if (c.status == ProblemQuickFixStatus::ready) {
      EXPECT_TRUE(p.enabled("tarvik.problems.quick_fix_action.0"));
      EXPECT_FALSE(p.enabled("tarvik.problems.quick_fix_action.1"));
      EXPECT_TRUE(p.shows("선택 범위가 너무 큽니다"));
      EXPECT_FALSE(p.enabled("tarvik.problems.quick_fix_action.2"));
      EXPECT_TRUE(p.shows("적용할 텍스트 수정이 없습니다."));
      p.t.tap(byKey("tarvik.problems.quick_fix_action.0"));
      p.t.pumpAndSettle();
      EXPECT_EQ(p.events, (std::vector<std::string>{"5"}));  // QuickFixApplied
    }
  }
}

TEST(TarvikProblemsPanel, WithoutASinkOnlyRowsStillOpen) {
  Panel p;
  const auto warning = problem(S::warning, "unused");
  ProblemsState s = stateWith({warning});
  s.selected = warning;
  p.show(s, false);
  for (const char* k : {"tarvik.problems.reset_filters", "tarvik.problems.quick_fix_request"}) EXPECT_FALSE(p.enabled(k)) << k;
  EXPECT_FALSE(p.t.exists(byKey("tarvik.problems.row_quick_fix.0")));
  p.t.tap(byKey("tarvik.problems.row.0"));
  p.t.pumpAndSettle();
  ASSERT_EQ(p.opened.size(), 1u);
  EXPECT_EQ(p.opened[0], warning);
  EXPECT_TRUE(p.events.empty());
}

TEST(TarvikProblemsPanel, BadgeCountIsErrorsAndWarnings) {
  std::vector<TarvikProblemEntryRef> entries{problem(S::error, "a"), problem(S::error, "b"), problem(S::warning, "c")};
  for (int i = 0; i < 5; ++i) entries.push_back(problem(S::hint, "h"));
  EXPECT_EQ(tarvikProblemBadgeCount(entries), 3);
  EXPECT_EQ(tarvikProblemBadgeCount({}), 0);
}

// --- goldens ---

TEST(TarvikProblemsPanelLook, States) {
  const auto error = problem(S::error, "The method 'build' isn't defined for the type 'Foo'.", 12);
  const auto warning = problem(S::warning, "Unused import: 'package:flutter/widgets.dart'.", 2);
  const auto hint = problem(S::hint, "Prefer const constructors.", 30);
  LspQuickFix add{.title = "Create method 'build'", .edits = {LspTextEdit{}}};
  LspQuickFix wrap{.title = "Wrap with try", .disabledReason = "선택 범위가 너무 큽니다"};
  auto selectedWith = [&](ProblemQuickFixStatus status, std::vector<LspQuickFixRef> fixes) {
    ProblemsState s = stateWith({error, warning, hint});
    s.selected = error;
    s.quickFix = ProblemQuickFixState::of(status, std::nullopt, std::move(fixes));
    return s;
  };
  struct Case {
    const char* name;
    ProblemsState state;
  };
  const Case cases[] = {
      {"problems_panel_empty", stateWith({})},
      {"problems_panel_server_absent", absent(stateWith({}))},
      {"problems_panel_filtered", stateWith({error, warning, hint}, {S::error, S::hint})},
      {"problems_panel_no_severity", stateWith({error, warning, hint}, {})},
      {"problems_panel_quick_fix_loading", selectedWith(ProblemQuickFixStatus::loading, {})},
      {"problems_panel_quick_fix_ready",
       selectedWith(ProblemQuickFixStatus::ready,
                    {std::make_shared<const LspQuickFix>(add), std::make_shared<const LspQuickFix>(wrap)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    p.show(c.state);
    views::look_test::expectLookGolden(p.t, c.name, 1.0);
  }
}

}  // namespace problems_panel_test
}  // namespace tarvik
