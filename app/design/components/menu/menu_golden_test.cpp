#include "app/design/components/menu/menu.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace menu_golden_test {

using engine::WidgetRef;

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

WidgetRef page(const ThemeData& theme, WidgetRef child) {
  return Theme({.data = theme,
                .child = engine::ColoredBox({.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                             .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                                     .child = engine::Padding(
                                                                         {.padding = engine::EdgeInsets::all(24),
                                                                          .child = std::move(child)})})})});
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result = t.matchesGolden(goldenPath(name, dark));
  EXPECT_TRUE(result.matches) << result.message;
}

CoreItemCallback noop() { return std::make_shared<const std::function<void()>>([] {}); }
CoreItemToggleCallback noopToggle() { return std::make_shared<const std::function<void(bool)>>([](bool) {}); }

WidgetRef icon(const char* name) { return Icon({.name = {"lucide", name}}); }

/// Every entry kind: a label, icon rows, a highlighted row, checkboxes, radios, dividers,
/// a submenu, a disabled and a critical row, a description and a trailing shortcut.
std::vector<MenuEntry> everyEntryKind() {
  return {
      MenuEntry{.label = "편집 Edit", .kind = CoreMenuItemKind::label},
      MenuEntry{.label = "복사 Copy", .icon = icon("copy"), .trailing = std::string("Ctrl+C"), .onSelected = noop()},
      MenuEntry{.label = "붙여넣기 Paste", .icon = icon("file"), .onSelected = noop(), .highlighted = true},
      MenuEntry{.label = "잘라내기 Cut", .icon = icon("pencil"), .onSelected = noop(), .disabled = true},
      MenuEntry{.label = "", .kind = CoreMenuItemKind::divider},
      MenuEntry{.label = "줄 바꿈 Word wrap", .kind = CoreMenuItemKind::checkbox, .onChanged = noopToggle(), .checked = true},
      MenuEntry{.label = "미니맵 Minimap", .kind = CoreMenuItemKind::checkbox, .onChanged = noopToggle()},
      MenuEntry{.label = "밝게 Light", .kind = CoreMenuItemKind::radio, .onChanged = noopToggle()},
      MenuEntry{.label = "어둡게 Dark", .kind = CoreMenuItemKind::radio, .onChanged = noopToggle(), .selected = true},
      MenuEntry{.label = "", .kind = CoreMenuItemKind::divider},
      MenuEntry{.label = "공유 Share",
                .description = std::string("링크 또는 파일로"),
                .icon = icon("share"),
                .children = std::vector<MenuEntry>{MenuEntry{.label = "링크 복사 Copy link", .onSelected = noop()},
                                                   MenuEntry{.label = "내보내기 Export", .onSelected = noop()}},
                .onSelected = noop()},
      MenuEntry{.label = "삭제 Delete", .tone = CoreMenuItemTone::critical, .icon = icon("x"), .onSelected = noop()},
  };
}

TEST(MenuGoldens, EveryEntryKind) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({340, 600});
    t.pumpWidget(page(themeFor(dark), Menu({.items = everyEntryKind()})));
    ASSERT_TRUE(t.runAsync([] { return true; }));
    t.pumpAndSettle();
    // The critical row hovered shows its error-container fill.
    t.hover(t.getCenter(engine::find::text("삭제 Delete")));
    t.pumpAndSettle();
    expectGolden(t, "menu_entry_kinds", dark);
  }
}

}  // namespace menu_golden_test
}  // namespace tarvik::kit
