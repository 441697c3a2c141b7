#include "app/run/preview/preview_theme_controls.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/brightness_scope.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarvik {
namespace {

void expectPreviewGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(PreviewViewsGolden, LoadFailure) {
  // Light as the customer's device frames force it, over a white device screen.
  for (const auto& [brightness, name] : {std::pair{CoreBrightness::dark, "preview_load_failure_dark"},
                                         std::pair{CoreBrightness::light, "preview_load_failure_light"}}) {
    SCOPED_TRACE(name);
    engine::WidgetTester t({420, 320});
    t.pumpWidget(views::look_test::lookRoot(
        engine::ColoredBox({.color = engine::Color(0xFFFFFFFFu),
                            .child = kit::BrightnessScope(
                                {.brightness = brightness,
                                 .child = PreviewLoadFailure({.message = "ERR_CONNECTION_REFUSED", .onRetry = [] {}})})}),
        1.0, {420, 320}));
    t.pumpAndSettle();
    expectPreviewGolden(t, name);
  }
}

TEST(PreviewViewsGolden, CustomisationPanel) {
  views::registerTarvikIcons();
  engine::WidgetTester t({420, 680});
  auto controls = PreviewThemeControls(
      {.theme = CoreThemePresets::dark(),
       .builder = [](engine::BuildContext&, const PreviewThemeControls::Controls& c) {
         return engine::WidgetRef(engine::Row({.children = {c.brightness, c.picker, c.customize}}));
       }});
  auto page = engine::ColoredBox(
      {.color = engine::Color(0xFF15171A),
       .child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = controls})});
  t.pumpWidget(kit::KuvoApp({.home = page,
                             .theme = kit::ThemeData::fromCore(CoreThemePresets::dark()),
                             .themeMode = CoreThemeMode::dark}));
  t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.preview.theme.customize"))));
  t.pumpAndSettle();
  expectPreviewGolden(t, "preview_theme_panel_dark");
}

}  // namespace
}  // namespace tarvik
