#include "app/design/components/layout/table.hpp"

#include "app/design/components/layout/table_layout.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit {
namespace table_test {

using engine::BoxConstraints;
using engine::kInfinity;
using engine::WidgetRef;

const CoreTableSize kFlex = CoreFlexTableSize{};
const CoreTableSize kIntrinsic = CoreIntrinsicTableSize{};
CoreTableSize fixed(double v) { return CoreFixedTableSize{v}; }

/// A grid of one row whose cells have the given natural widths (20 high each).
WidgetRef grid(std::vector<CoreTableSize> columns, std::vector<double> naturalWidths, CoreTableSize row = kIntrinsic) {
  engine::WidgetList cells;
  for (std::size_t i = 0; i < naturalWidths.size(); ++i) {
    cells.push_back(TableLayoutCell({.column = static_cast<int>(i),
                                     .row = 0,
                                     .child = engine::SizedBox({.width = naturalWidths[i], .height = 20})}));
  }
  return engine::Align({.alignment = engine::Alignment::topLeft(),
                        .child = TableLayoutWidget({.columnWidth = [columns](int c) {
                                                      return c < static_cast<int>(columns.size()) ? columns[c] : kFlex;
                                                    },
                                                    .rowHeight = [row](int) { return row; },
                                                    .children = std::move(cells)})});
}

RenderTableLayoutBox& box(engine::WidgetTester& t) {
  return t.renderObjectAs<RenderTableLayoutBox>(engine::find::byType<TableLayoutWidget>());
}

TEST(TableLayout, SizesFixedFlexibleAndIntrinsicColumns) {
  struct Case {
    const char* what;
    std::vector<CoreTableSize> columns;
    std::vector<double> natural;
    double maxWidth;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"flexible takes what fixed leave", {fixed(162), kFlex, fixed(72)}, {10, 10, 10}, 500, {162, 266, 72}},
      {"two flexible share the rest", {fixed(100), kFlex, kFlex}, {10, 10, 10}, 500, {100, 200, 200}},
      {"intrinsic takes its widest cell", {fixed(100), kIntrinsic, kFlex}, {10, 120, 10}, 500, {100, 120, 280}},
      {"intrinsic is capped at what fixed leave", {fixed(300), kIntrinsic}, {10, 400}, 500, {300, 200}},
      {"fixed wider than the width", {fixed(300), fixed(300), kFlex, kIntrinsic}, {1, 1, 50, 50}, 500, {300, 300, 0, 0}},
      {"a negative fixed size is 0 wide", {fixed(-20), kFlex}, {1, 1}, 100, {0, 100}},
      {"unbounded: flexible columns are 0", {fixed(50), kFlex, kIntrinsic}, {1, 80, 30}, kInfinity, {50, 0, 30}},
  };
  for (const Case& c : cases) {
    engine::WidgetTester t({800, 200});
    t.pumpWidget(grid(c.columns, c.natural));
    const TableLayoutResult r = box(t).computeTableSize(BoxConstraints{0, c.maxWidth, 0, 200});
    EXPECT_EQ(r.columnWidths, c.want) << c.what;
    EXPECT_EQ(r.rowHeights, std::vector<double>{20}) << c.what;
  }
}

TEST(TableLayout, LaysCellsOutTightlyAndAgreesWithDryLayoutAndIntrinsics) {
  engine::WidgetTester t({500, 200});
  const engine::Key second = engine::ValueKey("second");
  engine::WidgetList cells;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      const bool keyed = row == 1 && column == 1;
      cells.push_back(TableLayoutCell(
          {.column = column,
           .row = row,
           .child = engine::SizedBox({.key = keyed ? second : engine::Key{}, .width = 40.0 + column, .height = 10.0 * (row + 1)})}));
    }
  }
  t.pumpWidget(engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = engine::SizedBox({.width = 500,
                                  .child = TableLayoutWidget({.columnWidth = [](int c) { return c == 1 ? kFlex : fixed(100); },
                                                              .rowHeight = [](int) { return kIntrinsic; },
                                                              .children = std::move(cells)})})}));
  // The flexible middle column takes 300 and the second row is 20 high, below the first.
  EXPECT_EQ(t.getRect(engine::find::byKey(second)), engine::Rect::fromLTWH(100, 10, 300, 20));
  RenderTableLayoutBox& b = box(t);
  EXPECT_EQ(b.size(), (engine::Size{500, 30}));
  for (const BoxConstraints& c : {BoxConstraints{500, 500, 0, 200}, BoxConstraints{0, 260, 0, 15},
                                  BoxConstraints{0, kInfinity, 0, kInfinity}, BoxConstraints{600, 600, 100, 100}}) {
    EXPECT_EQ(b.getDryLayout(c), c.constrain(b.computeTableSize(c).size()));
  }
  // Flexible columns count by their cells when asked for intrinsic widths.
  EXPECT_EQ(b.getMaxIntrinsicWidth(kInfinity), 241);
  EXPECT_EQ(b.getMaxIntrinsicHeight(500), 30);
}

TEST(TableLayout, WithoutCellsTakesOneColumnAndOneRow) {
  engine::WidgetTester t({500, 400});
  t.pumpWidget(engine::Align({.alignment = engine::Alignment::topLeft(),
                              .child = engine::SizedBox({.height = 300,
                                                         .child = TableLayoutWidget({.columnWidth = [](int) { return fixed(120); },
                                                                                     .rowHeight = [](int) { return kFlex; }})})}));
  EXPECT_EQ(box(t).size(), (engine::Size{120, 300}));
  EXPECT_EQ(box(t).computeTableSize(BoxConstraints{0, 500, 0, 300}).rowHeights, std::vector<double>{300});
}

// --- the table view ---

const CoreThemeData& light() { return CoreThemePresets::light(); }

engine::Key cellKey(int row, int column) { return engine::ValueKey("r" + std::to_string(row) + "c" + std::to_string(column)); }

WidgetRef tableOf(int rows, int columns, int selectedRow = -1) {
  std::vector<Table::Row> data;
  for (int r = 0; r < rows; ++r) {
    Table::Row row{.cells = {}, .kind = r == 0 ? CoreTableRowKind::header : CoreTableRowKind::body, .selected = r == selectedRow};
    for (int c = 0; c < columns; ++c) {
      row.cells.push_back({.child = engine::SizedBox({.key = cellKey(r, c), .width = 40, .height = 16})});
    }
    data.push_back(std::move(row));
  }
  return Theme({.data = ThemeData::fromCore(light()),
                .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                        .child = engine::SizedBox({.width = 360, .child = Table({.rows = std::move(data)})})})});
}

engine::BoxDecoration cellDecoration(engine::WidgetTester& t, int row, int column) {
  engine::BoxDecoration d =
      t.element(engine::find::byKey(cellKey(row, column))).findAncestorWidgetOfExactType<engine::DecoratedBox>()->props.decoration;
  if (!d.color) d.color = engine::Color::transparent();
  return d;
}

const engine::MouseRegion& cellRegion(engine::WidgetTester& t, int row, int column) {
  return *t.element(engine::find::byKey(cellKey(row, column))).findAncestorWidgetOfExactType<engine::MouseRegion>();
}

engine::Color hoverColor() { return CoreColorToToolkit::toValue(CoreColor(CoreColorToken::onSurface).scaleAlpha(0.03)); }

TEST(Table, HighlightsTheWholeRowUnderTheMouseAndKeepsTheSelection) {
  engine::WidgetTester t({400, 300});
  t.pumpWidget(tableOf(4, 3, /*selectedRow=*/2));
  const engine::Color selected = CoreColorToToolkit::toValue(ThemeData::fromCore(light()).colorScheme().resolve(CoreColor(CoreColorToken::surfaceContainerHigh)));
  EXPECT_EQ(cellDecoration(t, 1, 0).color, engine::Color::transparent());

  t.hover(t.getCenter(engine::find::byKey(cellKey(1, 1))));
  t.pump();
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(cellDecoration(t, 1, c).color, hoverColor()) << c;
    EXPECT_EQ(cellDecoration(t, 3, c).color, engine::Color::transparent()) << c;
  }
  t.hover(t.getCenter(engine::find::byKey(cellKey(2, 0))));
  t.pump();
  EXPECT_EQ(cellDecoration(t, 2, 2).color, selected);
  EXPECT_EQ(cellDecoration(t, 1, 0).color, engine::Color::transparent());

  t.removeMouse();
  t.pump();
  EXPECT_EQ(cellDecoration(t, 1, 2).color, engine::Color::transparent());
}

TEST(Table, CrossingBetweenCellsOfARowNeverClearsTheHighlight) {
  for (const bool enterFirst : {true, false}) {
    engine::WidgetTester t({400, 300});
    t.pumpWidget(tableOf(3, 3));
    const engine::PointerEvent event{};
    cellRegion(t, 1, 0).props.onEnter(event);
    t.pump();
    if (enterFirst) {
      cellRegion(t, 1, 1).props.onEnter(event);
      cellRegion(t, 1, 0).props.onExit(event);
    } else {
      cellRegion(t, 1, 0).props.onExit(event);
      cellRegion(t, 1, 1).props.onEnter(event);
    }
    t.pump();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cellDecoration(t, 1, c).color, hoverColor()) << enterFirst << c;
  }
}

TEST(Table, DrawsADividerUnderEveryRowButTheLast) {
  engine::WidgetTester t({400, 300});
  t.pumpWidget(tableOf(3, 2));
  EXPECT_TRUE(cellDecoration(t, 0, 0).border.has_value());
  EXPECT_EQ(cellDecoration(t, 1, 1).border->bottom.width, 1);
  EXPECT_FALSE(cellDecoration(t, 2, 0).border.has_value());
}

TEST(Table, ARowWithFewerCellsLeavesItsLineEmptyAndTapsReachTheCell) {
  engine::WidgetTester t({400, 300});
  int taps = 0;
  std::vector<Table::Row> rows{
      {.cells = {{.child = engine::SizedBox({.key = cellKey(0, 0), .height = 16})},
                 {.child = engine::SizedBox({.height = 16})},
                 {.child = engine::SizedBox({.height = 16})},
                 {.child = engine::SizedBox({.key = cellKey(0, 3), .height = 16})}}},
      {.cells = {{.child = engine::SizedBox({.key = cellKey(1, 0), .height = 16}),
                  .onTap = std::make_shared<const std::function<void()>>([&] { ++taps; })},
                 {.child = engine::SizedBox({.key = cellKey(1, 1), .height = 16})}}},
  };
  t.pumpWidget(Theme({.data = ThemeData::fromCore(light()),
                      .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                              .child = engine::SizedBox({.width = 400, .child = Table({.rows = rows})})})}));
  EXPECT_EQ(t.getRect(engine::find::byKey(cellKey(0, 3))).left, 304);  // four columns of 100, padding 4
  EXPECT_EQ(t.findAll(engine::find::byType<TableLayoutCell>()).size(), 6u);
  t.tap(engine::find::byKey(cellKey(1, 0)));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(cellRegion(t, 1, 0).props.cursor, engine::SystemMouseCursors::click);
  EXPECT_EQ(cellRegion(t, 1, 1).props.cursor, engine::SystemMouseCursors::basic);
}

TEST(Table, WithoutRowsOrCellsCollapsesToItsFrameBorder) {
  for (const auto& [rows, want] : {std::pair{std::vector<Table::Row>{}, engine::Size{4, 4}},
                                   {std::vector<Table::Row>{{}, {}}, engine::Size{4, 4}}}) {
    engine::WidgetTester t({400, 300});
    t.pumpWidget(Theme({.data = ThemeData::fromCore(light()),
                        .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                .child = Table({.key = cellKey(9, 9),
                                                                .rows = rows,
                                                                .style = CoreTableStyle{.borderWidth = 2}})})}));
    EXPECT_EQ(t.getSize(engine::find::byKey(cellKey(9, 9))), want) << rows.size();
  }
}

}  // namespace table_test
}  // namespace tarvik::kit
