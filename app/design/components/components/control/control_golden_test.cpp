#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/command_search.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/components/control/theme_controller.hpp"
#include "app/design/components/components/control/toggle_group.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace control_golden_test {

using engine::WidgetRef;
using V = CoreButtonVariant;
using Z = CoreComponentSize;

constexpr std::array<V, 10> kVariants{V::primary, V::secondary, V::tonal, V::outline, V::ghost,
                                      V::plain,   V::destructive, V::menu, V::menubar, V::fixed};
constexpr std::array<Z, 6> kSizes{Z::xs, Z::sm, Z::md, Z::lg, Z::xl, Z::xl2};

ThemeData themeFor(bool dark) { return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light()); }

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

WidgetRef icon(const char* name) { return Icon({.name = {"lucide", name}}); }

/// `child` on the theme's surface, padded.
WidgetRef page(const ThemeData& theme, WidgetRef child) {
  return Theme({.data = theme,
                .child = engine::ColoredBox({.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                             .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                                     .child = engine::Padding(
                                                                         {.padding = engine::EdgeInsets::all(16),
                                                                          .child = std::move(child)})})})});
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result = t.matchesGolden(goldenPath(name, dark));
  EXPECT_TRUE(result.matches) << result.message;
}

// Every variant at every size, with a label, a leading icon on the middle sizes and the
// two icon-only shapes at the end of each row.
TEST(ControlGoldens, ButtonSizes) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({760, 760});
    engine::WidgetList rows;
    for (const V variant : kVariants) {
      engine::WidgetList cells;
      for (const Z size : kSizes) {
        const bool withIcon = size == Z::md || size == Z::lg;
        cells.push_back(Button({.child = engine::Text("확인 OK"),
                                .leading = withIcon ? icon("check") : nullptr,
                                .onPressed = [] {},
                                .variant = variant,
                                .size = size}));
      }
      cells.push_back(Button({.child = icon("plus"), .onPressed = [] {}, .variant = variant, .size = Z::md,
                              .shape = CoreButtonShape::square}));
      cells.push_back(Button({.child = icon("settings"), .onPressed = [] {}, .variant = variant, .size = Z::md,
                              .shape = CoreButtonShape::circle}));
      rows.push_back(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 10, .children = std::move(cells)}));
    }
    t.pumpWidget(page(themeFor(dark), engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                      .spacing = 8,
                                                      .children = std::move(rows)})));
    t.pumpAndSettle();
    expectGolden(t, "button_sizes", dark);
  }
}

/// A copy of `base` with the rows of `patch` between `top` and `bottom` pasted over it.
engine::Image paste(const engine::Image& base, const engine::Image& patch, int top, int bottom) {
  const int w = base.width();
  const int h = base.height();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const engine::Image& from = y >= top && y < bottom ? patch : base;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t argb = from.pixel(x, y);
      const std::uint32_t a = argb >> 24;
      const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      pixels[static_cast<std::size_t>(y) * w + x] =
          (a << 24) | (pre((argb >> 16) & 0xFF) << 16) | (pre((argb >> 8) & 0xFF) << 8) | pre(argb & 0xFF);
    }
  }
  return engine::Image::fromPixels(w, h, pixels.data(), w * 4);
}

// Every variant at md in its rest, hovered, pressed, focused and disabled looks. One pointer
// and one focus can only show one variant's states at a time, so each variant's row is
// drawn on its own and pasted into the sheet.
TEST(ControlGoldens, ButtonStates) {
  ensureKitFontsRegistered();
  constexpr double kRow = 56;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::Image sheet;
    for (std::size_t active = 0; active < kVariants.size(); ++active) {
      engine::FocusNode focus("focused cell");  // outlives the tree that holds it
      engine::WidgetTester t({640, 16 * 2 + kRow * kVariants.size()});
      std::vector<engine::Key> keys;
      engine::WidgetList rows;
      for (std::size_t i = 0; i < kVariants.size(); ++i) {
        engine::WidgetList cells;
        for (int state = 0; state < 5; ++state) {
          const engine::Key key = engine::ValueKey("cell " + std::to_string(i) + " " + std::to_string(state));
          if (i == active) keys.push_back(key);
          static const std::array<const char*, 5> kLabels{"기본", "Hover", "눌림", "Focus", "꺼짐"};
          cells.push_back(Button({.key = key,
                                  .child = engine::Text(kLabels[state]),
                                  .leading = state == 0 ? icon("search") : nullptr,
                                  .onPressed = state == 4 ? std::function<void()>() : [] {},
                                  .variant = kVariants[i],
                                  .size = Z::md,
                                  .focusNode = i == active && state == 3 ? &focus : nullptr}));
        }
        rows.push_back(engine::SizedBox(
            {.height = kRow, .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 16,
                                                   .children = std::move(cells)})}));
      }
      t.pumpWidget(page(themeFor(dark), engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                        .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                        .children = std::move(rows)})));
      t.hover(t.getCenter(engine::find::byKey(keys[1])));
      auto press = t.startGesture(t.getCenter(engine::find::byKey(keys[2])), engine::PointerDeviceKind::touch);
      // After the press, which puts focus highlights into pointer mode: a key brings the
      // keyboard mode back, in which the focused button shows its ring.
      focus.requestFocus();
      t.sendKeyEvent(engine::LogicalKeyboardKey::shiftLeft);
      t.pumpAndSettle();
      const int top = static_cast<int>(16 + kRow * active);
      sheet = active == 0 ? t.capture() : paste(sheet, t.capture(), top, top + static_cast<int>(kRow));
      press.up();
      t.pumpAndSettle();
    }
    const auto result = engine::compareWithGolden(sheet, goldenPath("button_states", dark));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

// The toggle group at both sizes and disabled, the filter bar with an icon-only item, the
// theme picker with one swatch selected and the command search box.
TEST(ControlGoldens, ToggleGroupFilterThemeControllerCommandSearch) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({480, 420});
    using Group = ToggleGroup<std::string>;
    const std::vector<Group::Item> items{{.value = "day", .label = "일"},
                                         {.value = "week", .label = "주간 Week"},
                                         {.value = "month", .label = "Month"}};
    const std::vector<Filter<std::string>::Item> filterItems{
        {.value = "grid", .label = "Grid", .child = icon("layout-grid"), .showLabel = false},
        {.value = "list", .label = "목록 List", .child = icon("list")},
        {.value = "all", .label = "All"}};
    const std::vector<CoreThemeOption> options{
        {.label = "Ocean", .swatch = CoreColor(0xFF1E88E5u), .secondarySwatch = CoreColor(0xFFE3F2FDu)},
        {.label = "Forest", .swatch = CoreColor(0xFF2E7D32u), .secondarySwatch = CoreColor(0xFFF1F8E9u)},
        {.label = "Sunset", .swatch = CoreColor(0xFFF4511Eu)},
        {.label = "기본", .swatch = CoreColor(CoreColorToken::primary),
         .secondarySwatch = CoreColor(CoreColorToken::surface)}};
    t.pumpWidget(page(
        themeFor(dark),
        engine::Column(
            {.mainAxisSize = engine::MainAxisSize::min,
             .crossAxisAlignment = engine::CrossAxisAlignment::start,
             .spacing = 16,
             .children = {
                 Group({.items = items, .value = "week", .onChanged = [](const std::string&) {}}),
                 Group({.items = items, .value = "day", .onChanged = [](const std::string&) {},
                        .size = Z::sm}),
                 Group({.items = items, .value = "month", .onChanged = [](const std::string&) {},
                        .enabled = false}),
                 engine::SizedBox({.width = 420,
                                   .child = Group({.items = items, .value = "day",
                                                   .onChanged = [](const std::string&) {}, .expand = true})}),
                 Filter<std::string>({.value = "list", .items = filterItems, .onChanged = [](const std::string&) {}}),
                 ThemeController({.options = options, .value = "Forest", .onChanged = [](const std::string&) {}}),
                 engine::SizedBox(
                     {.width = 320,
                      .child = CommandSearch(
                          {.placeholder = "명령 검색 Search commands and files",
                           .icon = icon("search"),
                           .shortcut = engine::Text(
                               {.text = "Ctrl K",
                                .style = {.color = CoreColorToToolkit::toValue(
                                              themeFor(dark).colorScheme().onSurfaceVariant())}}),
                           .onPressed = [] {},
                           .style = CoreCommandSearchStyle{.height = 32,
                                                           .padding = CoreEdgeInsets{12, 0, 8, 0, false},
                                                           .borderRadius = CoreBorderRadius::circular(8)}})}),
             }})));
    t.pumpAndSettle();
    expectGolden(t, "controls", dark);
  }
}

}  // namespace control_golden_test
}  // namespace tarvik::kit
