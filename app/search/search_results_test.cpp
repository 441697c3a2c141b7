#include "app/search/search_results.hpp"

#include "app/search/search_result_collector.hpp"
#include "app/search/search_result_list.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tarvik {
namespace search_results_test {

using engine::find::byKey;
using engine::LogicalKeyboardKey;

engine::Key k(std::string name) { return engine::ValueKey(std::move(name)); }

SearchHit hit(std::string path, int line, int column = 1, std::string text = "x", int length = 1) {
  return {.path = std::move(path), .line = line, .column = column, .lineText = std::move(text), .matchLength = length};
}

std::vector<SearchResultVisibleRow> shown(const SearchResultRows& rows, const SearchResultCollector& hits) {
  std::vector<SearchResultVisibleRow> out;
  for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i, hits));
  return out;
}

TEST(SearchResultRows, GroupsByFirstHitAndAppendsOnlyWhenItCan) {
  SearchResultCollector hits;
  std::vector<SearchHit> first{hit("a", 1), hit("b", 1)};
  hits.addAll(first);
  SearchResultRows rows;
  EXPECT_FALSE(rows.update(hits, {}, {}));
  EXPECT_EQ(rows.size(), 4u);
  hits.add(hit("b", 2));
  EXPECT_FALSE(rows.update(hits, {}, {}));  // extends the last file
  hits.add(hit("a", 2));
  EXPECT_TRUE(rows.update(hits, {}, {}));  // an earlier file: regroup
  EXPECT_EQ(shown(rows, hits), (std::vector<SearchResultVisibleRow>{
                                   SearchResultGroupRow{"a", 2, false, false}, SearchResultHitRow{0}, SearchResultHitRow{3},
                                   SearchResultGroupRow{"b", 2, false, false}, SearchResultHitRow{1}, SearchResultHitRow{2}}));
  rows.rebuild(hits, {"a"}, {"b"});
  EXPECT_EQ(shown(rows, hits), (std::vector<SearchResultVisibleRow>{SearchResultGroupRow{"a", 2, true, false},
                                                                   SearchResultGroupRow{"b", 2, false, true},
                                                                   SearchResultHitRow{1}, SearchResultHitRow{2}}));
  EXPECT_EQ(rows.firstHitRow(), 2u);
  EXPECT_EQ(rows.groupRowOf("b", hits), 1);
  EXPECT_EQ(rows.pathOfRow(3, hits), "b");
  // Another run in the same collector: fewer hits regroup.
  hits.clear();
  hits.add(hit("c", 1));
  EXPECT_TRUE(rows.update(hits, {}, {}));
  EXPECT_EQ(shown(rows, hits), (std::vector<SearchResultVisibleRow>{SearchResultGroupRow{"c", 1, false, false},
                                                                   SearchResultHitRow{0}}));
}

TEST(SearchResultRows, AppendingMatchesRebuilding) {
  SearchResultCollector hits;
  SearchResultRows streamed;
  const std::set<std::string> collapsed{"f3"};
  const std::set<std::string> gone{"f5"};
  std::vector<SearchHit> burst;
  for (int i = 0; i < 500; ++i) {
    burst.push_back(hit("f" + std::to_string(i / 7), i));
    if (i % 13 == 0) {
      hits.addAll(burst);
      burst.clear();
      EXPECT_FALSE(streamed.update(hits, collapsed, gone));
    }
  }
  hits.addAll(burst);
  streamed.update(hits, collapsed, gone);
  SearchResultRows whole;
  whole.rebuild(hits, collapsed, gone);
  EXPECT_EQ(shown(streamed, hits), shown(whole, hits));
  EXPECT_EQ(shown(whole, hits)[0], (SearchResultVisibleRow{SearchResultGroupRow{"f0", 7, false, false}}));
}

TEST(SearchResultCollector, NumbersFilesInOrderOfFirstHitAndNotifiesOncePerBatch) {
  SearchResultCollector hits;
  int notices = 0;
  auto listening = hits.addListener([&] { ++notices; });
  std::vector<SearchHit> batch{hit("a", 1), hit("b", 1), hit("a", 2), hit("c", 1)};
  hits.addAll(batch);
  hits.addAll({});  // nothing taken: no notice
  hits.add(hit("b", 3));
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(hits.pathKeys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(hits.fileIndices(), (std::vector<std::uint32_t>{0, 1, 0, 2, 1}));
  EXPECT_EQ(hits.hits()[2], hit("a", 2));
  hits.clear();
  hits.add(hit("c", 9));
  EXPECT_EQ(hits.fileIndices(), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(hits.generation(), 1u);
}

TEST(SearchHitPreview, TrimsLeadingSpaceAndClampsTheMatch) {
  EXPECT_EQ(searchHitPreviewOf(hit("a", 1, 12, "    return value;", 5)), (SearchHitPreview{"return ", "value", ";"}));
  EXPECT_EQ(searchHitPreviewOf(hit("a", 1, 2, "  ab", 9)), (SearchHitPreview{"", "ab", ""}));
  EXPECT_EQ(searchHitPreviewOf(hit("a", 1, 2, "é😀x", 2)), (SearchHitPreview{"é", "😀", "x"}));
}

/// The results view over a collector, as the workbench shows it.
class SearchResultsView : public ::testing::Test {
 protected:
  void SetUp() override { views::registerTarvikIcons(); }
  void pump(SearchState state = {.phase = SearchPhase::running}) {
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = {
             engine::Focus({.focusNode = &editorFocus, .child = engine::SizedBox({.height = 20})}),
             engine::Expanded({.child = TarvikSearchResults({.collector = &collector,
                                      .state = state,
                                      .hitExists = [this](std::string path) -> awaitable<bool> { co_return !deleted.count(path); },
                                      .onPreview = [this](const SearchHit& h) { previewed.push_back(h); },
                                      .onOpen = [this](SearchHit h) -> awaitable<bool> {
                                        opened.push_back(h);
                                        co_return true;
                                      },
                                      .onClear = [this] { ++clears; },
                                      .listFocusNode = &listFocus,
                                      .editorFocusNode = &editorFocus})})}}),
         .theme = views::TarvikTheme::dark()}));
    t.pumpAndSettle();
  }
  // A tap on a hit row waits out the double-tap time before it counts.
  void tapRow(const std::string& rowKey) {
    t.tap(byKey(k(rowKey)));
    t.pump(std::chrono::milliseconds(400));
    t.pumpAndSettle();
  }
  void key(LogicalKeyboardKey key) {
    t.sendKeyEvent(key);
    t.pumpAndSettle();
  }
  bool cursorOn(const std::string& rowKey) {
    if (auto* group = dynamic_cast<const TarvikSearchResultGroupRow*>(&t.element(byKey(k(rowKey))).widget())) {
      return group->props.selected;
    }
    return t.widget<TarvikSearchResultRow>(byKey(k(rowKey))).props.selected;
  }

  engine::FocusNode listFocus{"tarvik.search.results"};
  engine::FocusNode editorFocus{"editor"};
  SearchResultCollector collector;
  engine::WidgetTester t{{480, 320}};
  std::set<std::string> deleted;
  std::vector<SearchHit> previewed;
  std::vector<SearchHit> opened;
  int clears = 0;
};

// While hits stream in, the rows in view show the same thing and are not built again; a
// row the cursor leaves or reaches is, and so is a file's row whose count grew.
TEST_F(SearchResultsView, StreamingKeepsTheRowsInViewAsBuilt) {
  pump();
  for (int line = 1; line <= 3; ++line) collector.add(hit("A.txt", line));
  t.pumpAndSettle();
  const auto widgetOf = [&](const std::string& rowKey) { return &t.element(byKey(k(rowKey))).widget(); };
  collector.add(hit("A.txt", 4));  // the last file gains a hit: its row counts four
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("4건")));
  const auto* second = widgetOf("tarvik.search.result_row.1");
  const auto* group = widgetOf("tarvik.search.result_group.A.txt");
  for (int line = 5; line <= 40; ++line) collector.add(hit(line <= 20 ? "B.txt" : "C.txt", line));
  t.pumpAndSettle();
  EXPECT_EQ(widgetOf("tarvik.search.result_row.1"), second);
  EXPECT_EQ(widgetOf("tarvik.search.result_group.A.txt"), group);
  collector.add(hit("A.txt", 50));  // an earlier file: regrouped, A counts five
  t.pumpAndSettle();
  EXPECT_NE(widgetOf("tarvik.search.result_group.A.txt"), group);
  EXPECT_TRUE(t.exists(engine::find::text("5건")));
  listFocus.requestFocus();
  const auto* firstNow = widgetOf("tarvik.search.result_row.0");
  key(LogicalKeyboardKey::arrowDown);
  EXPECT_NE(widgetOf("tarvik.search.result_row.0"), firstNow);
  EXPECT_TRUE(cursorOn("tarvik.search.result_row.1"));
}

TEST_F(SearchResultsView, GroupsCursorAndKeys) {
  pump();
  collector.add(hit("A.txt", 1));
  collector.add(hit("B.txt", 4));
  collector.add(hit("A.txt", 9));
  t.pumpAndSettle();
  // A with two hits, then B; the cursor on the first hit, not on A's row.
  EXPECT_LT(t.getRect(byKey(k("tarvik.search.result_row.2"))).top, t.getRect(byKey(k("tarvik.search.result_group.B.txt"))).top);
  EXPECT_TRUE(cursorOn("tarvik.search.result_row.0"));
  tapRow("tarvik.search.result_row.0");
  ASSERT_TRUE(listFocus.hasFocus());

  key(LogicalKeyboardKey::arrowUp);  // onto A's row: nothing previewed
  EXPECT_TRUE(cursorOn("tarvik.search.result_group.A.txt"));
  const auto previews = previewed.size();
  key(LogicalKeyboardKey::arrowUp);  // first row: nothing happens
  EXPECT_EQ(previewed.size(), previews);
  key(LogicalKeyboardKey::arrowDown);
  key(LogicalKeyboardKey::arrowDown);
  EXPECT_TRUE(cursorOn("tarvik.search.result_row.2"));
  EXPECT_EQ(previewed.back(), hit("A.txt", 9));

  key(LogicalKeyboardKey::arrowLeft);  // collapses A, cursor to its group row
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.result_row.0"))));
  EXPECT_TRUE(cursorOn("tarvik.search.result_group.A.txt"));
  key(LogicalKeyboardKey::arrowRight);
  EXPECT_TRUE(t.exists(byKey(k("tarvik.search.result_row.0"))));
  EXPECT_TRUE(cursorOn("tarvik.search.result_group.A.txt"));
  key(LogicalKeyboardKey::enter);  // Enter on a group toggles it
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.result_row.0"))));
  key(LogicalKeyboardKey::enter);
  key(LogicalKeyboardKey::arrowDown);
  key(LogicalKeyboardKey::enter);  // opens the hit and moves focus to the editor
  t.pump(std::chrono::milliseconds(16));
  t.pumpAndSettle();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], hit("A.txt", 1));
  EXPECT_TRUE(editorFocus.hasFocus());
}

TEST_F(SearchResultsView, ADeletedFileIsMarkedAndRefusedUntilANewRun) {
  pump();
  collector.add(hit("gone.txt", 1));
  collector.add(hit("kept.txt", 2));
  deleted.insert("gone.txt");
  t.pumpAndSettle();
  tapRow("tarvik.search.result_row.0");
  EXPECT_TRUE(previewed.empty());
  EXPECT_TRUE(t.exists(byKey(k("tarvik.search.result_row_deleted_mark.gone.txt"))));
  key(LogicalKeyboardKey::enter);
  EXPECT_TRUE(opened.empty());
  ASSERT_TRUE(t.exists(byKey(k("tarvik.search.result_missing_alert"))));
  EXPECT_TRUE(t.exists(engine::find::text("gone.txt 은(는) 검색한 뒤 사라졌습니다")));

  collector.clear();  // a new run starts
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.result_missing_alert"))));
  collector.add(hit("gone.txt", 1));
  deleted.clear();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(k("tarvik.search.result_row_deleted_mark.gone.txt"))));
}

TEST_F(SearchResultsView, ACompletedRunWithoutHitsOffersToClear) {
  pump({.query = "zebra", .phase = SearchPhase::completed});
  ASSERT_TRUE(t.exists(byKey(k("tarvik.search.empty_state"))));
  t.tap(byKey(k("tarvik.search.empty_state_clear_button")));
  EXPECT_EQ(clears, 1);
}

}  // namespace search_results_test
}  // namespace tarvik
