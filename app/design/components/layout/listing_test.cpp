#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/layout/card.hpp"
#include "app/design/components/layout/header_wrap_layout.hpp"
#include "app/design/components/layout/list_row.hpp"
#include "app/design/components/layout/page_header.hpp"
#include "app/design/components/layout/step_item.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit {
namespace listing_test {

using engine::WidgetRef;

WidgetRef themed(double width, WidgetRef child) {
  return Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                        .child = engine::SizedBox({.width = width, .child = std::move(child)})})});
}

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

WidgetRef box(const std::string& name, double width) {
  return engine::SizedBox({.key = key(name), .width = width, .height = 20});
}

TEST(ListRow, TheSecondColumnTakesTheRestUnlessAColumnAsksToExpand) {
  struct Case {
    const char* what;
    std::vector<bool> expand;
    std::vector<double> want;  // column widths in a 400-wide row
  };
  const Case cases[] = {
      {"three plain columns: the second expands", {false, false, false}, {50, 276, 50}},
      {"one column: nothing expands", {false}, {50}},
      {"an explicit request changes nothing else", {false, false, true}, {50, 50, 276}},
  };
  for (const Case& c : cases) {
    engine::WidgetTester t({500, 100});
    engine::WidgetList children;
    for (std::size_t i = 0; i < c.expand.size(); ++i) {
      children.push_back(ListCol({.expand = c.expand[i], .child = box("c" + std::to_string(i), 50)}));
    }
    t.pumpWidget(themed(400, ListRow({.children = std::move(children)})));
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(t.getSize(engine::find::byKey(key("c" + std::to_string(i)))).width, c.want[i]) << c.what << " " << i;
    }
  }
}

TEST(ListRow, PutsOneGapBetweenNeighboursAndNoneBeforeTheFirst) {
  engine::WidgetTester t({500, 100});
  t.pumpWidget(themed(400, ListRow({.children = {box("a", 30), box("b", 30)}})));
  EXPECT_EQ(t.getRect(engine::find::byKey(key("a"))).left, 0);
  EXPECT_EQ(t.getRect(engine::find::byKey(key("b"))).left, 42);
  EXPECT_EQ(t.getRect(engine::find::byKey(key("a"))).top, 12);
}

TEST(PageHeader, KeepsTheActionsBesideTheTitleWhileItFitsElseMovesThemBelow) {
  for (const auto& [width, wraps] : {std::pair{400.0, false}, {300.0, true}}) {
    engine::WidgetTester t({500, 300});
    t.pumpWidget(themed(width, PageHeader({.overline = engine::Text({.text = "Workspace"}),
                                           .title = engine::SizedBox({.key = key("title"), .height = 32}),
                                           .actions = {box("save", 80), box("share", 60)}})));
    const engine::Rect title = t.getRect(engine::find::byKey(key("title")));
    const engine::Rect save = t.getRect(engine::find::byKey(key("save")));
    if (wraps) {
      EXPECT_EQ(save.top, title.bottom + 16) << width;
      EXPECT_EQ(save.left, 0) << width;
    } else {
      // 80 + 8 + 60 of actions and a gap of 16 leave the title 236.
      EXPECT_EQ(title.width(), width - 164) << width;
      EXPECT_EQ(save.right + 8 + 60, width) << width;
    }
  }
}

TEST(PageHeader, WithoutActionsShowsOnlyTheTitle) {
  engine::WidgetTester t({500, 300});
  t.pumpWidget(themed(400, PageHeader({.title = engine::SizedBox({.key = key("title"), .height = 32})})));
  EXPECT_EQ(t.getRect(engine::find::byKey(key("title"))).top, 0);
  EXPECT_FALSE(t.exists(engine::find::byType<HeaderWrapLayout>()));
}

TEST(StepItem, ShowsEachStatusWithItsIconAndColours) {
  struct Case {
    CoreStepStatus status;
    const char* icon;
    CoreColorToken iconColor;
    CoreColorToken noteColor;
  };
  const Case cases[] = {
      {CoreStepStatus::done, "circle-check", CoreColorToken::success, CoreColorToken::onSurfaceSubtle},
      {CoreStepStatus::current, "circle-dot", CoreColorToken::primary, CoreColorToken::onSurfaceSubtle},
      {CoreStepStatus::todo, "circle", CoreColorToken::onSurfaceSubtle, CoreColorToken::onSurfaceSubtle},
      {CoreStepStatus::failed, "circle-x", CoreColorToken::error, CoreColorToken::onErrorContainer},
  };
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  const auto color = [&](CoreColorToken t) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(t))); };
  for (const Case& c : cases) {
    engine::WidgetTester t({500, 100});
    t.pumpWidget(themed(400, StepItem({.label = "Build", .status = c.status, .note = "2 s"})));
    const Icon& icon = t.widget<Icon>(engine::find::byType<Icon>());
    EXPECT_EQ(icon.props.name.name, c.icon);
    ASSERT_TRUE(icon.props.style && icon.props.style->color);
    EXPECT_EQ(CoreColorToToolkit::toValue(theme.colorScheme().resolve(*icon.props.style->color)), color(c.iconColor));
    EXPECT_EQ(icon.props.style->size, 16);
    EXPECT_EQ(t.widget<engine::Text>(engine::find::text("2 s")).props.style.color, color(c.noteColor));
    EXPECT_EQ(t.getSize(engine::find::byType<StepItem>()).height, 32);
  }
}

TEST(StepItem, WithoutANoteTheLabelTakesTheRestOfTheLine) {
  engine::WidgetTester t({500, 100});
  t.pumpWidget(themed(400, StepItem({.label = "Build", .status = CoreStepStatus::todo})));
  // 16 for the icon and a gap of 10.
  EXPECT_EQ(t.getSize(engine::find::text("Build")).width, 374);
}

TEST(Card, IsAsWideAsItsContentUnlessItExpands) {
  engine::WidgetTester t({500, 300});
  t.pumpWidget(themed(400, engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                           .children = {Card({.key = key("narrow"), .child = box("x", 100)}),
                                                        engine::SizedBox({.width = 400,
                                                                          .child = Card({.key = key("wide"),
                                                                                         .style = CoreCardStyle{.sizing = CoreCardSizing::expand},
                                                                                         .child = box("y", 100)})})}})));
  // 24 of padding and a border of 1 on each side.
  EXPECT_EQ(t.getSize(engine::find::byKey(key("narrow"))).width, 150);
  EXPECT_EQ(t.getSize(engine::find::byKey(key("wide"))).width, 400);
}

}  // namespace listing_test
}  // namespace tarvik::kit
