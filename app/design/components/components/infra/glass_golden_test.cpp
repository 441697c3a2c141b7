#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::glass_golden_test {

using engine::BuildContext;
using engine::WidgetRef;

WidgetRef label(const std::string& text) { return engine::Text({.text = text}); }

WidgetRef onSurface(WidgetRef child) {
  return engine::Builder({.builder = [child](BuildContext& context) -> WidgetRef {
    return engine::ColoredBox({.color = CoreColorToToolkit::toValue(ThemeContext::colorScheme(context).surface()),
                               .child = engine::Padding({.padding = engine::EdgeInsets::all(24), .child = child})});
  }});
}

WidgetRef popupsPage() {
  return onSurface(engine::Row({
      .crossAxisAlignment = engine::CrossAxisAlignment::start,
      .spacing = 32,
      .children = {Popup({.children = {label("열기 Open"), label("최근 파일 Recent files"), label("저장 Save"),
                                       label("닫기 Close")},
                          .direction = CoreAxis::vertical,
                          .style = CorePopupStyle{.itemSpacing = 8}}),
                   Popup({.children = {label("굵게"), label("기울임"), label("Underline")},
                          .direction = CoreAxis::horizontal,
                          .style = CorePopupStyle{.padding = CoreEdgeInsets::all(8), .itemSpacing = 12}})},
  }));
}

/// Stripes, blocks and text behind a glass panel, so blur, saturation and sheen show.
WidgetRef busyPage() {
  engine::WidgetList stripes;
  const std::uint32_t colors[] = {0xFFE53935, 0xFFFDD835, 0xFF43A047, 0xFF1E88E5, 0xFF8E24AA, 0xFFFB8C00};
  for (int i = 0; i < 12; ++i) {
    stripes.push_back(engine::Expanded({.child = engine::ColoredBox({.color = engine::Color(colors[i % 6])})}));
  }
  const WidgetRef background = engine::Stack({.children = {
      engine::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0, .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = stripes})}),
      engine::Positioned({.left = 40, .top = 40, .child = engine::Text({.text = "배경 글자 Background text",
                                                                        .style = {.fontSize = 28}})}),
      engine::Positioned({.left = 40, .top = 150, .child = engine::Text({.text = "흐림 아래의 글자 under the glass",
                                                                         .style = {.fontSize = 22}})}),
  }});
  return engine::Stack({.children = {
      engine::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0, .child = background}),
      engine::Positioned({.left = 60, .top = 120, .child = Popup({.children = {label("유리 패널 Glass panel"),
                                                                               label("흐림과 광택 Blur and sheen")},
                                                                  .style = CorePopupStyle{.minWidth = 300,
                                                                                          .itemSpacing = 8}})}),
  }});
}

void expectGolden(const std::string& name, WidgetRef page, CoreSurfaceStyleId style, engine::Size size) {
  ensureKitFontsRegistered();
  for (const auto& [mode, suffix] : {std::pair{CoreThemeMode::light, "light"}, {CoreThemeMode::dark, "dark"}}) {
    engine::WidgetTester tester(size);
    tester.pumpWidget(KuvoApp({.home = page,
                               .title = "Tarvik IDE",
                               .theme = ThemeData::fromCore(CoreThemePresets::light()),
                               .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                               .themeMode = mode,
                               .surfaceStyle = style}));
    tester.pumpAndSettle();
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_" + suffix + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

TEST(GlassGolden, PopupsInBothDirections) {
  expectGolden("popup_directions", popupsPage(), CoreSurfaceStyleId::defaultStyle, {620, 300});
}

TEST(GlassGolden, GlassPanelBlursAndSheensABusyBackground) {
  expectGolden("glass_surface", busyPage(), CoreSurfaceStyleId::liquidGlass, {480, 320});
}

}  // namespace tarvik::kit::glass_golden_test
