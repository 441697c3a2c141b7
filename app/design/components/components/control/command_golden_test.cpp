#include "app/design/components/components/control/command.hpp"

#include "app/design/components/form/form_test_support.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/text_editing_intents.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit {
namespace command_golden_test {

using engine::WidgetRef;

using form_test_support::expectGolden;
using form_test_support::themeFor;

WidgetRef page(const ThemeData& theme, WidgetRef child) {
  return form_test_support::page(theme, engine::SizedBox({.width = 420, .child = std::move(child)}));
}

std::vector<CommandGroup> groups() {
  return {
      {.heading = "앱",
       .items = {{.value = "store", .label = "동네 빵집 스토어"}, {.value = "booking", .label = "미용실 예약"},
                 {.value = "off", .label = "보관된 앱", .enabled = false}}},
      {.heading = "메뉴", .items = {{.value = "settings", .label = "설정"}, {.value = "usage", .label = "AI 사용량"}}},
  };
}

// Groups with their dividers, the second row highlighted, and the footer.
TEST(CommandGoldens, GroupsHighlightAndFooter) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({452, 440});
    t.pumpWidget(page(themeFor(dark), Command({.groups = groups(),
                                               .placeholder = "앱 검색 · 메뉴 이동",
                                               .emptyTitle = "검색 결과가 없어요",
                                               .emptyDescription = "다른 이름으로 찾아보세요.",
                                               .onSelect = [](const std::string&) {}})));
    t.pumpAndSettle();
    t.sendKeyEvent(engine::LogicalKeyboardKey::arrowDown);
    t.pumpAndSettle();
    expectGolden(t, "command_palette", dark);
  }
}

// Nothing matches: the empty state in place of the list, no footer.
TEST(CommandGoldens, EmptyState) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({452, 360});
    t.pumpWidget(page(themeFor(dark), Command({.groups = groups(),
                                               .query = "없는 앱",
                                               .placeholder = "앱 검색 · 메뉴 이동",
                                               .emptyTitle = "검색 결과가 없어요",
                                               .emptyDescription = "다른 이름으로 찾아보세요.",
                                               .showFooter = false})));
    t.pumpAndSettle();
    expectGolden(t, "command_palette_empty", dark);
  }
}

}  // namespace command_golden_test
}  // namespace tarvik::kit
