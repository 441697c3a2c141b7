#include "app/search/search_panel.hpp"

#include "app/search/file_name_results.hpp"
#include "app/search/navigation_pane.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace search_panel_test {

using engine::find::byKey;

engine::Key k(std::string name) { return engine::ValueKey(std::move(name)); }

TEST(SearchPanelSummary, Pieces) {
  const struct {
    SearchState state;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{.phase = SearchPhase::running, .matchCount = 7}, "7건"},
      {{.phase = SearchPhase::completed, .matchCount = 12, .fileCount = 3, .skippedBinaryCount = 1}, "12건 · 3개 파일 · 1개 건너뜀"},
      {{.phase = SearchPhase::stopped, .matchCount = 4}, "4건 · 중지됨"},
      {{.phase = SearchPhase::completed, .skippedBinaryCount = 2, .excludedFileCount = 5}, "0건 · 2개 건너뜀 · 5개 파일 제외"},
  };
  for (const auto& c : cases) EXPECT_EQ(TarvikSearchPanel::summaryOf(c.state), c.text);
}

class SearchPanelView : public ::testing::Test {
 protected:
  void SetUp() override { views::registerTarvikIcons(); }
  void show(SearchState state, std::vector<ReplaceSaveFailure> failures = {}) {
    t.pumpWidget(kit::KuvoApp({.key = engine::ValueKey(++shows),
                               .home = TarvikSearchPanel({.state = state,
                                                          .onEvent = [this](SearchEvent e) { events.push_back(e); },
                                                          .queryController = &query,
                                                          .replaceController = &replace,
                                                          .excludesController = &excludes,
                                                          .onReplaceAll = [] {},
                                                          .replaceFailures = std::move(failures),
                                                          .onDismissFailures = [this] { ++dismissals; },
                                                          .showQueryField = true,
                                                          .queryFocusNode = &queryFocus}),
                               .theme = views::TarvikTheme::dark()}));
    t.pumpAndSettle();
  }
  bool enabled(const std::string& key) { return t.widget<kit::Button>(byKey(k(key))).enabled(); }

  engine::FocusNode queryFocus{"query"};
  engine::TextEditingController query, replace, excludes;
  std::vector<SearchEvent> events;
  int dismissals = 0;
  int shows = 0;
  engine::WidgetTester t{{420, 300}};
};

TEST_F(SearchPanelView, IdleRunningAndEnter) {
  show({.query = "   "});
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.loading"))));
  EXPECT_FALSE(enabled("tarvik.search.run_button"));
  t.tap(byKey(k("tarvik.search.query_field")));
  t.pumpAndSettle();
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  EXPECT_TRUE(events.empty());

  show({.query = "foo", .phase = SearchPhase::running, .matchCount = 3});
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.run_button"))));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.search.stop_button"))));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.search.loading"))));
  EXPECT_FALSE(enabled("tarvik.search.replace_all_button"));
  t.tap(byKey(k("tarvik.search.stop_button")));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], SearchEvent(SearchStopped{}));

  show({.query = "foo", .phase = SearchPhase::completed, .matchCount = 3});
  EXPECT_TRUE(enabled("tarvik.search.replace_all_button"));
  t.tap(byKey(k("tarvik.search.regex_toggle")));
  EXPECT_EQ(events.back(), SearchEvent(SearchRegexToggled{}));
}

TEST_F(SearchPanelView, ErrorsFailuresAndTheReplaceToggle) {
  show({.regexError = "missing )", .excludeError = "[z — bad"}, {{"a.txt", "바뀜"}, {"b.txt", "권한 없음"}});
  EXPECT_TRUE(t.exists(engine::find::text("정규식 오류: missing )")));
  EXPECT_TRUE(t.exists(engine::find::text("제외 패턴 오류: [z — bad")));
  ASSERT_TRUE(t.exists(byKey(k("tarvik.search.replace_failure_alert"))));
  EXPECT_TRUE(t.exists(engine::find::text("a.txt — 바뀜\nb.txt — 권한 없음")));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.search.replace_field"))));
  t.tap(byKey(k("tarvik.search.replace_toggle")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.replace_field"))));
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.replace_all_button"))));
}

TEST(FileNameResultsNote, ShownOnlyWhenCut) {
  EXPECT_EQ(TarvikFileNameResults::truncationNote({std::vector<std::string>(200, "x"), 250}),
            "250개 중 처음 200개 — 이름을 더 적어 좁혀 보세요");
  EXPECT_EQ(TarvikFileNameResults::truncationNote({{"a", "b"}, 2}), std::nullopt);
}

TEST(NavigationPane, BadgeAndLabels) {
  EXPECT_EQ(TarvikNavigationPane::badgeText(0), std::nullopt);
  EXPECT_EQ(TarvikNavigationPane::badgeText(99), "99");
  EXPECT_EQ(TarvikNavigationPane::badgeText(100), "99+");
  EXPECT_EQ(TarvikNavigationPane::accessibleLabel(NavigationTab::sourceControl, 3), "소스 제어 — 변경 3개");
  EXPECT_EQ(TarvikNavigationPane::accessibleLabel(NavigationTab::sourceControl, 0), "소스 제어");
  EXPECT_EQ(platform::enumToString(NavigationTab::sourceControl), "NavigationTab.sourceControl");
}

TEST(NavigationPane, PlaceholderStripAndBodies) {
  views::registerTarvikIcons();
  engine::WidgetTester t({260, 300});
  std::vector<NavigationTab> picked;
  int shows = 0;
  const auto show = [&](NavigationTab tab, bool strip, int count) {
    t.pumpWidget(kit::KuvoApp({.key = engine::ValueKey(++shows), .home = TarvikNavigationPane({.selected = tab,
                                                             .onSelect = [&](NavigationTab n) { picked.push_back(n); },
                                                             .explorer = engine::Text({.text = "explorer"}),
                                                             .changeCount = count,
                                                             .tasks = engine::Text({.text = "tasks"}),
                                                             .showTabs = strip}),
                               .theme = views::TarvikTheme::dark()}));
    t.pumpAndSettle();
  };
  show(NavigationTab::sourceControl, true, 120);
  EXPECT_TRUE(t.exists(byKey(k("tarvik.navigation.source_control_placeholder"))));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.navigation.tabs"))));
  EXPECT_TRUE(t.exists(engine::find::text("99+")));
  t.tap(byKey(k("tarvik.navigation.tab.tasks")));
  EXPECT_EQ(picked, std::vector<NavigationTab>{NavigationTab::tasks});
  show(NavigationTab::explore, false, 0);
  EXPECT_FALSE(t.exists(byKey(k("tarvik.navigation.tabs"))));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.navigation.explore_tab"))));
}

}  // namespace search_panel_test
}  // namespace tarvik
