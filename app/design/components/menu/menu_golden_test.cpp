#include "app/design/components/menu/context_menu.hpp"
#include "app/design/components/menu/menu.hpp"
#include "app/design/components/menu/menubar.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/layer_link.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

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

/// `home` in a kit app whose theme follows `dark`, on the theme's surface.
WidgetRef app(bool dark, WidgetRef home) {
  const ThemeData theme = themeFor(dark);
  return KuvoApp({.home = engine::ColoredBox({.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                              .child = std::move(home)}),
                  .theme = themeFor(false),
                  .darkTheme = themeFor(true),
                  .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

TEST(MenuGoldens, MenubarWithAnOpenMenu) {
  ensureKitFontsRegistered();
  const auto entry = [](const char* label, bool enabled = true) {
    return CoreMenubarEntry{.label = label, .enabled = enabled, .onSelected = noop()};
  };
  const std::vector<CoreMenubarMenu> menus{
      CoreMenubarMenu{.title = "파일 File",
                      .entries = {entry("새 파일 New file"), entry("열기 Open…"), entry("저장 Save", false),
                                  entry("닫기 Close")}},
      CoreMenubarMenu{.title = "편집 Edit", .entries = {entry("실행 취소 Undo")}},
      CoreMenubarMenu{.title = "보기 View", .entries = {entry("확대 Zoom in")}}};
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({420, 260});
    t.pumpWidget(app(dark, engine::Align({.alignment = engine::Alignment::topLeft(),
                                          .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                                    .child = Menubar({.menus = menus})})})));
    t.pumpAndSettle();
    t.tap(engine::find::text("파일 File"));
    t.pumpAndSettle();
    t.hover(t.getCenter(engine::find::text("열기 Open…")));
    t.pumpAndSettle();
    expectGolden(t, "menubar_open", dark);
  }
}

TEST(MenuGoldens, ContextMenuOverItsLiftLayer) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::LayerLink link;
    const ThemeData theme = themeFor(dark);
    const auto card = [&] {
      return engine::DecoratedBox(
          {.decoration = {.color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::surfaceContainer))),
                          .borderRadius = engine::BorderRadius::circular(16)},
           .child = engine::SizedBox({.width = 180,
                                      .height = 72,
                                      .child = engine::Center({.child = engine::Text("작업 카드 Task card")})})});
    };
    const std::vector<MenuEntry> items{
        MenuEntry{.label = "열기 Open", .icon = icon("folder-open"), .onSelected = noop()},
        MenuEntry{.label = "이름 바꾸기 Rename", .icon = icon("pencil"), .onSelected = noop()},
        MenuEntry{.label = "", .kind = CoreMenuItemKind::divider},
        MenuEntry{.label = "삭제 Delete", .tone = CoreMenuItemTone::critical, .icon = icon("x"), .onSelected = noop()}};
    engine::WidgetTester t({420, 340});
    t.pumpWidget(app(
        dark, engine::Stack({.children = {
                                 engine::Positioned({.left = 24,
                                                     .top = 24,
                                                     .child = ContextMenu({.child = engine::CompositedTransformTarget(
                                                                               {.link = &link, .child = card()}),
                                                                           .items = items})}),
                                 engine::Positioned::fill(engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                                   return ContextMenuLiftLayer({.link = &link,
                                                                .size = {180, 72},
                                                                .progress = 1,
                                                                .menuStyle = resolveContextMenu(c),
                                                                .child = card()});
                                 }})),
                             }})));
    t.pumpAndSettle();
    t.tapAt({150, 80}, engine::kSecondaryButton);
    t.pumpAndSettle();
    expectGolden(t, "context_menu_lift", dark);
  }
}

TEST(MenuGoldens, TooltipAboveItsTarget) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({260, 180});
    t.pumpWidget(app(dark, engine::Center({.child = Tooltip({.message = "설정 열기 Open settings",
                                                               .child = Button({.child = icon("settings"),
                                                                                .onPressed = [] {},
                                                                                .variant = CoreButtonVariant::outline,
                                                                                .shape = CoreButtonShape::square})})})));
    t.pumpAndSettle();
    t.hover(t.getCenter(engine::find::byType<Button>()));
    t.pump(std::chrono::milliseconds(200));
    t.pumpAndSettle();
    expectGolden(t, "tooltip", dark);
  }
}

}  // namespace menu_golden_test
}  // namespace tarvik::kit
