#include "app/design/components/layout/card.hpp"
#include "app/design/components/layout/list_row.hpp"
#include "app/design/components/layout/page_header.hpp"
#include "app/design/components/layout/resizable.hpp"
#include "app/design/components/layout/scroll_area.hpp"
#include "app/design/components/layout/step_item.hpp"
#include "app/design/components/layout/table.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit {
namespace listing_golden_test {

using engine::WidgetRef;

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

/// `child` on the theme's surface, padded.
WidgetRef page(const ThemeData& theme, WidgetRef child) {
  return Theme({.data = theme,
                .child = engine::ColoredBox({.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                             .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                                     .child = engine::Padding(
                                                                         {.padding = engine::EdgeInsets::all(16),
                                                                          .child = engine::DefaultTextStyle(
                                                                              {.style = {.color = CoreColorToToolkit::toValue(
                                                                                             theme.colorScheme().onSurface())},
                                                                               .child = std::move(child)})})})})});
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result =
      t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

WidgetRef text(const std::string& s) { return engine::Text({.text = s}); }

/// A block in a colour of the scheme, standing for a pane's content.
WidgetRef paneFill(CoreColorToken token, const std::string& label) {
  return engine::Builder({.builder = [=](engine::BuildContext& context) -> WidgetRef {
    const auto& scheme = Theme::of(context).colorScheme();
    return engine::ColoredBox({.color = CoreColorToToolkit::toValue(scheme.resolve(CoreColor(token))),
                               .child = engine::Center({.child = engine::Text(
                                                            {.text = label,
                                                             .style = {.color = CoreColorToToolkit::toValue(scheme.resolve(
                                                                           CoreColor(CoreColorToken::onSurface)))}})})});
  }});
}

TEST(ListingGolden, TableWithHeaderHoveredAndSelectedRows) {
  for (const bool dark : {false, true}) {
    engine::WidgetTester t({520, 260});
    const char* names[] = {"김민준", "Ava Reed", "이서연", "Noah Kim"};
    const char* roles[] = {"Owner", "Editor", "Viewer", "Editor"};
    std::vector<Table::Row> rows{{.cells = {{.child = text("이름 Name")}, {.child = text("Role")}, {.child = text("Last seen")}},
                                  .kind = CoreTableRowKind::header}};
    for (int i = 0; i < 4; ++i) {
      rows.push_back({.cells = {{.child = engine::Text({.key = engine::ValueKey("name" + std::to_string(i)), .text = names[i]})},
                                {.child = text(roles[i])},
                                {.child = text(std::to_string(i + 2) + " min ago")}},
                      .selected = i == 2});
    }
    t.pumpWidget(page(themeFor(dark),
                      engine::SizedBox({.width = 488,
                                        .child = Table({.rows = std::move(rows),
                                                        .columnWidths = {{0, CoreFixedTableSize{180}},
                                                                         {1, CoreIntrinsicTableSize{}}},
                                                        .style = CoreTableStyle{.borderWidth = 1}})})));
    t.hover(t.getCenter(engine::find::byKey(engine::ValueKey(std::string("name1")))));
    t.pumpAndSettle();
    expectGolden(t, "table", dark);
  }
}

TEST(ListingGolden, ResizableTwoAndThreePanesWithAFocusedDivider) {
  for (const bool dark : {false, true}) {
    engine::WidgetTester t({520, 300});
    const auto pane = [](CoreColorToken token, const char* label, double size) {
      return Resizable::Pane{.child = paneFill(token, label), .initialSize = size, .minSize = 0.1};
    };
    t.pumpWidget(page(
        themeFor(dark),
        engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                        .children = {engine::SizedBox({.width = 488,
                                                       .height = 120,
                                                       .child = Resizable({.panes = {pane(CoreColorToken::surfaceContainer, "탐색기", 0.35),
                                                                                     pane(CoreColorToken::surfaceContainerLow, "Editor", 0.65)}})}),
                                     engine::SizedBox({.height = 16}),
                                     engine::SizedBox({.width = 488,
                                                       .height = 120,
                                                       .child = Resizable({.panes = {pane(CoreColorToken::surfaceContainer, "A", 0.2),
                                                                                     pane(CoreColorToken::surfaceContainerLow, "B", 0.5),
                                                                                     pane(CoreColorToken::surfaceContainerHigh, "C", 0.3)},
                                                                           .direction = CoreResizableDirection::horizontal})})}})));
    const auto detectors = t.findAll(engine::find::byType<engine::FocusableActionDetector>());
    ASSERT_EQ(detectors.size(), 3u);
    static_cast<const engine::FocusableActionDetector&>(detectors[2]->widget()).props.focusNode->requestFocus();
    t.sendKeyEvent(engine::LogicalKeyboardKey::shiftLeft);
    t.pumpAndSettle();
    expectGolden(t, "resizable", dark);
  }
}

TEST(ListingGolden, ScrollAreaScrolledPartWay) {
  for (const bool dark : {false, true}) {
    engine::WidgetTester t({360, 100});
    engine::WidgetList tabs;
    for (int i = 0; i < 8; ++i) {
      tabs.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 8),
                                      .child = text("터미널 " + std::to_string(i + 1))}));
    }
    t.pumpWidget(page(themeFor(dark), engine::SizedBox({.width = 328,
                                                        .height = 56,
                                                        .child = ScrollArea({.child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                                                                   .children = std::move(tabs)})})})));
    t.scrollAt({100, 30}, {90, 0});
    t.pumpAndSettle();
    expectGolden(t, "scroll_area", dark);
  }
}

TEST(ListingGolden, CardsListRowsPageHeadersAndStepItems) {
  for (const bool dark : {false, true}) {
    engine::WidgetTester t({560, 640});
    const auto action = [](const char* label) {
      return Card({.variant = CoreCardVariant::filled,
                   .style = CoreCardStyle{.padding = CoreEdgeInsets::symmetric(12, 6), .borderRadius = CoreBorderRadius::circular(8)},
                   .child = text(label)});
    };
    const auto header = [&](double width) {
      return engine::SizedBox({.width = width,
                               .child = PageHeader({.overline = text("Workspace"),
                                                    .title = text("프로젝트 설정"),
                                                    .actions = {action("공유"), action("Save")}})});
    };
    t.pumpWidget(page(
        themeFor(dark),
        engine::Column(
            {.mainAxisSize = engine::MainAxisSize::min,
             .crossAxisAlignment = engine::CrossAxisAlignment::start,
             .spacing = 12,
             .children = {
                 header(520),
                 header(260),
                 engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                              .spacing = 12,
                              .children = {Card({.child = text("Outlined 카드")}),
                                           Card({.variant = CoreCardVariant::filled, .child = text("Filled card")})}}),
                 engine::SizedBox({.width = 520,
                                   .child = ListRow({.children = {ListCol({.child = text("main.dart")}),
                                                                  ListCol({.child = text("수정됨 2분 전")}),
                                                                  ListCol({.child = text("12 KB")})}})}),
                 engine::SizedBox({.width = 320,
                                   .child = engine::Column(
                                       {.mainAxisSize = engine::MainAxisSize::min,
                                        .children = {StepItem({.label = "Install tools", .status = CoreStepStatus::done, .note = "2 s"}),
                                                     StepItem({.label = "빌드 중", .status = CoreStepStatus::current}),
                                                     StepItem({.label = "Run tests", .status = CoreStepStatus::todo}),
                                                     StepItem({.label = "Deploy", .status = CoreStepStatus::failed,
                                                               .note = "exit 1"})}})}),
             }})));
    t.pumpAndSettle();
    expectGolden(t, "listing", dark);
  }
}

}  // namespace listing_golden_test
}  // namespace tarvik::kit
