#include "app/design/components/components/control/command.hpp"

#include "app/design/components/components/control/command_style.hpp"
#include "app/design/components/components/infra/clickable.hpp"

#include "app/design/components/display/divider.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace command_test {

using engine::LogicalKeyboardKey;
using engine::WidgetRef;
using K = LogicalKeyboardKey;

CommandItem item(std::string value, std::string label, bool enabled = true) {
  return {.value = std::move(value), .label = std::move(label), .enabled = enabled};
}

std::vector<CommandGroup> sample() {
  return {
      {.heading = "앱", .items = {item("store", "Store 앱"), item("booking", "Booking 앱"), item("off", "Off 앱", false)}},
      {.heading = "메뉴", .items = {item("settings", "Settings"), item("store", "Store 앱")}},
  };
}

/// A palette whose caller keeps the query as a parent would.
struct Harness {
  engine::WidgetTester t{{480, 640}};
  std::string query;
  std::vector<std::string> selected;
  int dismissed = 0;
  std::vector<CommandGroup> groups = sample();

  void pump() {
    t.pumpWidget(engine::DefaultShortcutsAndActions(
        {.child = engine::DefaultTextEditingShortcuts(
             {.child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                              .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                      .child = engine::SizedBox(
                                                          {.width = 400,
                                                           .child = Command({.groups = groups,
                                                                             .query = query,
                                                                             .placeholder = "앱 검색 · 메뉴 이동",
                                                                             .emptyTitle = "검색 결과가 없어요",
                                                                             .emptyDescription = "다른 이름으로 찾아보세요.",
                                                                             .onQueryChanged =
                                                                                 [this](const std::string& q) {
                                                                                   query = q;
                                                                                   pending = true;
                                                                                 },
                                                                             .onSelect = [this](const std::string& v) { selected.push_back(v); },
                                                                             .onDismiss = [this] { ++dismissed; }})})})})})}));
    t.pump();
  }
  /// Rebuilds with the caller's query when an edit reported one.
  void settle() {
    if (pending) {
      pending = false;
      pump();
    }
    t.pump();
  }
  void key(K k) {
    t.sendKeyEvent(k);
    settle();
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& g : sample())
      for (const auto& i : g.items)
        if (t.exists(engine::find::text(i.label)) &&
            std::find(out.begin(), out.end(), i.label) == out.end())
          out.push_back(i.label);
    return out;
  }
  std::size_t dividers() const { return t.findAll(engine::find::byType<Divider>()).size(); }
  bool pending = false;
};

TEST(Command, FiltersByTrimmedCaseInsensitiveLabelAndDividesGroupsOnlyForAnEmptyQuery) {
  Harness h;
  h.pump();
  // Header and group dividers: one under the header, one between the two groups, one above the footer.
  EXPECT_EQ(h.dividers(), 3u);
  h.query = "  STORE ";
  h.pump();
  EXPECT_EQ(h.labels(), std::vector<std::string>{"Store 앱"});
  EXPECT_EQ(h.dividers(), 2u);
  h.query = "stor";
  h.pump();
  EXPECT_EQ(h.t.findAll(engine::find::text("Store 앱")).size(), 2u);  // both groups keep it
  h.query = "menu";  // headings do not match
  h.pump();
  EXPECT_TRUE(h.t.exists(engine::find::byType<EmptyState>()));
  EXPECT_TRUE(h.t.sendKeyEvent(K::enter)) << "Enter is handled even with nothing to choose";
  h.key(K::arrowDown);
  EXPECT_TRUE(h.selected.empty());
}

TEST(Command, KeyboardHighlightClampsChoosesAndEscapeAlwaysDismisses) {
  Harness h;
  h.pump();
  // Navigable: Store, Booking, Settings, Store (the disabled item is skipped).
  h.key(K::arrowUp);
  h.key(K::enter);
  EXPECT_EQ(h.selected, std::vector<std::string>{"store"}) << "no wrap-around at the top";
  h.key(K::end);
  h.key(K::arrowDown);
  h.key(K::enter);
  EXPECT_EQ(h.selected.back(), "store") << "last row, and no wrap at the bottom";
  h.key(K::home);
  h.key(K::arrowDown);
  h.key(K::enter);
  EXPECT_EQ(h.selected.back(), "booking");
  h.t.typeText("set");
  h.settle();
  EXPECT_EQ(h.query, "set");
  h.key(K::escape);
  EXPECT_EQ(h.dismissed, 1);
  h.key(K::enter);
  EXPECT_EQ(h.selected.back(), "settings") << "an edit puts the highlight back on the first row";
}

TEST(Command, StaleHighlightAfterTheListShrinksDoesNothingUntilItMoves) {
  Harness h;
  h.pump();
  h.key(K::end);  // index 3
  h.groups = {{.heading = "앱", .items = {item("store", "Store 앱")}}};
  h.pump();
  h.key(K::enter);
  EXPECT_TRUE(h.selected.empty());
  h.key(K::arrowUp);
  h.key(K::enter);
  EXPECT_EQ(h.selected, std::vector<std::string>{"store"});
}

TEST(Command, HoverMovesTheHighlightAndClicksChooseOnlyEnabledItems) {
  Harness h;
  h.pump();
  h.t.hover(h.t.getCenter(engine::find::text("Settings")));
  h.settle();
  h.t.removeMouse();
  h.settle();
  h.key(K::enter);
  EXPECT_EQ(h.selected, std::vector<std::string>{"settings"}) << "leaving keeps the highlight";
  h.t.tap(engine::find::text("Off 앱"));
  h.settle();
  EXPECT_EQ(h.selected.size(), 1u);
  h.t.tap(engine::find::text("Booking 앱"));
  h.settle();
  EXPECT_EQ(h.selected.back(), "booking");
}

TEST(Command, KoreanQueryThroughTheInputMethodFiltersAndItsEnterDoesNotChoose) {
  Harness h;
  h.pump();
  h.t.imeCompose("ㅇ");
  h.settle();
  h.t.imeCompose("아");
  h.settle();
  h.t.imeCompose("앱");
  h.settle();
  EXPECT_EQ(h.query, "앱");
  // Keys the input method takes while composing reach neither the list nor Escape.
  for (K k : {K::arrowDown, K::escape, K::enter}) h.key(k);
  EXPECT_TRUE(h.selected.empty());
  EXPECT_EQ(h.dismissed, 0);
  h.t.imeCommit("앱");
  h.settle();
  EXPECT_EQ(h.labels(), (std::vector<std::string>{"Store 앱", "Booking 앱", "Off 앱"}));
  h.key(K::enter);
  EXPECT_EQ(h.selected, std::vector<std::string>{"store"});
}

TEST(Command, LongListsBuildOnlyTheRowsInViewAndKeysStillReachEveryRow) {
  Harness h;
  h.groups.clear();
  for (int g = 0; g < 3; ++g) {
    CommandGroup group{.heading = "그룹 " + std::to_string(g)};
    for (int i = 0; i < 100; ++i) {
      const std::string n = std::to_string(g * 100 + i);
      group.items.push_back(item(n, "명령 " + n));
    }
    h.groups.push_back(std::move(group));
  }
  h.pump();
  const auto built = [&] { return h.t.findAll(engine::find::byType<Clickable>()).size(); };
  EXPECT_LT(built(), 40u);
  const engine::Rect palette = h.t.getRect(engine::find::byType<Command>());
  const auto shown = [&](const std::string& label) {
    if (!h.t.exists(engine::find::text(label))) return false;
    const engine::Rect row = h.t.getRect(engine::find::text(label));
    return row.top >= palette.top && row.bottom <= palette.bottom;
  };
  // End reaches a row that was never built: the list moves there and shows it.
  h.key(K::end);
  h.t.pumpAndSettle();
  EXPECT_TRUE(shown("명령 299"));
  EXPECT_FALSE(shown("명령 0"));
  h.key(K::enter);
  EXPECT_EQ(h.selected, std::vector<std::string>{"299"});
  h.key(K::arrowUp);
  h.key(K::enter);
  EXPECT_EQ(h.selected.back(), "298");
  h.key(K::home);
  h.t.pumpAndSettle();
  EXPECT_TRUE(shown("명령 0"));
  h.key(K::enter);
  EXPECT_EQ(h.selected.back(), "0");
  EXPECT_LT(built(), 40u);
  // A query narrows the list as before; the highlight goes back to its first row.
  h.t.typeText("명령 25");
  h.settle();
  EXPECT_TRUE(shown("명령 25"));
  EXPECT_TRUE(shown("명령 250"));
  h.key(K::enter);
  EXPECT_EQ(h.selected.back(), "25");
}

TEST(ResolveCommand, PresentationAndSizeRowsScaleButUnboundedStaysUnbounded) {
  struct Case {
    CoreCommandPresentation presentation;
    CoreCommandSize size;
    double minWidth, maxWidth, resultsMax, rowMinHeight, headerHeight;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{CoreCommandPresentation::inline_, CoreCommandSize::md, 240, inf, 320, 40, 40},
                        Case{CoreCommandPresentation::dialog, CoreCommandSize::sm, 0, 640, 400, 32, 32},
                        Case{CoreCommandPresentation::fullscreen, CoreCommandSize::lg, 0, inf, inf, 48, 48}}) {
    for (double scaling : {1.0, 1.25}) {
      SCOPED_TRACE(scaling);
      engine::WidgetTester t;
      std::optional<ResolvedCommand> r;
      t.pumpWidget(Theme({.data = ThemeData::fromCore(CoreThemePresets::light()).copyWith({.scaling = scaling}),
                          .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                            r = resolveCommand(context, std::nullopt, c.presentation, c.size);
                            return engine::SizedBox({});
                          }})}));
      EXPECT_EQ(r->minWidth, c.minWidth * scaling);
      EXPECT_EQ(r->maxWidth, c.maxWidth * scaling);
      EXPECT_EQ(r->resultsMaxHeight, c.resultsMax * scaling);
      EXPECT_EQ(r->rowMinHeight, c.rowMinHeight * scaling);
      EXPECT_EQ(r->headerHeight, c.headerHeight * scaling);
      EXPECT_EQ(r->rowRadius, engine::BorderRadius::circular(8 * scaling));
    }
  }
}

}  // namespace command_test
}  // namespace tarvik::kit
