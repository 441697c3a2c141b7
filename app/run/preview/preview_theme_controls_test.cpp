#include "app/run/preview/preview_theme_controls.hpp"

#include "app/run/preview/preview_theme_logic.hpp"
#include "app/views/preview/tarvik_preview_theme_picker.hpp"
#include "app/views/tarvik_icons.hpp"

#include "app/design/components/components/control/theme_controller.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/core/color/core_primitive_scheme_source.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using views::TarvikPreviewThemeMode;
using views::TarvikPreviewThemePicker;

engine::Finder byKeyName(const char* name) { return engine::find::byKey(engine::ValueKey(std::string(name))); }

/// Hosts the controls like the preview toolbar does: the four in a row, the shown theme
/// following what they produce.
class ThemeControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { views::registerTarvikIcons(); }
  /// The app's home is built once, so what changes later (the platform brightness)
  /// reaches the controls through a notifier.
  engine::WidgetRef host(engine::Size window = {800, 600}) {
    auto home = engine::ListenableBuilder(
        {.listenable = &platform,
         .builder = [this, window](engine::BuildContext&, const engine::WidgetRef&) {
           auto controls = PreviewThemeControls(
               {.theme = shown,
                .appConnected = connected,
                .onChanged = [this](const CoreThemeData& theme) { produced.push_back(theme); },
                .builder = [this](engine::BuildContext&, const PreviewThemeControls::Controls& c) {
                  closeAll = c.closeAll;
                  return engine::WidgetRef(engine::Row({.children = {c.brightness, c.picker, c.customize}}));
                }});
           return engine::WidgetRef(engine::MediaQuery(
               {.data = {.size = window, .platformBrightness = platform.value()},
                .child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = controls})}));
         }});
    return kit::KuvoApp({.home = home,
                         .theme = kit::ThemeData::fromCore(CoreThemePresets::dark()),
                         .themeMode = CoreThemeMode::dark});
  }
  const TarvikPreviewThemePicker& openPicker() {
    if (!t.exists(engine::find::byType<TarvikPreviewThemePicker>())) {
      t.tap(byKeyName("tarvik.preview.theme.picker"));
      t.pumpAndSettle();
    }
    return t.widget<TarvikPreviewThemePicker>(engine::find::byType<TarvikPreviewThemePicker>());
  }

  engine::WidgetTester t{{800, 600}};
  engine::ValueNotifier<engine::Brightness> platform{engine::Brightness::light};
  CoreThemeData shown = CoreThemePresets::dark();
  bool connected = false;
  std::vector<CoreThemeData> produced;
  std::function<void()> closeAll;
};

TEST_F(ThemeControlsTest, BrightnessToggleSwitchesModeAndKeepsTheRest) {
  t.pumpWidget(host());
  t.tap(byKeyName("tarvik.preview.theme.brightness"));
  t.pump();
  ASSERT_EQ(produced.size(), 1u);
  EXPECT_EQ(produced[0].brightness, CoreBrightness::light);
  EXPECT_EQ(openPicker().props.mode, TarvikPreviewThemeMode::light);
  EXPECT_FALSE(openPicker().props.contrast);
}

TEST_F(ThemeControlsTest, SystemModeFollowsThePlatformWithoutAClick) {
  t.pumpWidget(host());
  openPicker().props.onMode(TarvikPreviewThemeMode::system);
  t.pump();
  ASSERT_EQ(produced.size(), 1u);
  EXPECT_EQ(produced.back().brightness, CoreBrightness::light);

  platform.setValue(engine::Brightness::dark);
  t.pump();
  t.pump();
  ASSERT_EQ(produced.size(), 2u);
  EXPECT_EQ(produced.back().brightness, CoreBrightness::dark);
}

TEST_F(ThemeControlsTest, PaletteAndContrastProduceThePaletteScheme) {
  t.pumpWidget(host());
  openPicker().props.onPalette(views::TarvikPreviewPalette::green);
  openPicker().props.onContrast(true);
  t.pump();
  ASSERT_EQ(produced.size(), 2u);
  const auto& green = previewPaletteSource(views::tarvikPreviewPaletteSeed(views::TarvikPreviewPalette::green).value);
  EXPECT_EQ(produced.back().colorScheme, green.highContrastDark().resolved(CoreBrightness::dark));
}

TEST_F(ThemeControlsTest, PresetChosenInThePanelResetsTheSelection) {
  t.pumpWidget(host());
  openPicker().props.onContrast(true);
  t.pump();
  closeAll();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(engine::find::byType<TarvikPreviewThemePicker>()));

  t.tap(byKeyName("tarvik.preview.theme.customize"));
  t.pumpAndSettle();
  const auto& chooser = t.widget<kit::ThemeController>(byKeyName("tarvik.preview.theme.presets"));
  chooser.props.onChanged("Kuvo Light");
  t.pumpAndSettle();
  EXPECT_EQ(produced.back(), CoreThemePresets::light());
  EXPECT_EQ(openPicker().props.mode, TarvikPreviewThemeMode::light);
  EXPECT_FALSE(openPicker().props.contrast);
}

TEST_F(ThemeControlsTest, PanelSearchLeavesTheHighContrastPresetsAndSurvivesClosing) {
  t.pumpWidget(host());
  auto presetCount = [&] {
    return t.widget<kit::ThemeController>(byKeyName("tarvik.preview.theme.presets")).props.options.size();
  };
  t.tap(byKeyName("tarvik.preview.theme.customize"));
  t.pumpAndSettle();
  EXPECT_EQ(presetCount(), 6u);
  t.widget<kit::TextField>(byKeyName("tarvik.preview.theme.search")).props.onChanged("HiGh");
  t.pump();
  EXPECT_EQ(presetCount(), 2u);

  closeAll();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKeyName("tarvik.preview.theme.presets")));
  t.tap(byKeyName("tarvik.preview.theme.customize"));
  t.pumpAndSettle();
  EXPECT_EQ(presetCount(), 2u);
}

TEST_F(ThemeControlsTest, CustomisationPanelShrinksInANarrowWindow) {
  t.pumpWidget(host({360, 600}));
  t.tap(byKeyName("tarvik.preview.theme.customize"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byKeyName("tarvik.preview.theme.search")));
  EXPECT_DOUBLE_EQ(t.getSize(byKeyName("tarvik.preview.theme.search")).width, 312);
}

}  // namespace
}  // namespace tarvik
