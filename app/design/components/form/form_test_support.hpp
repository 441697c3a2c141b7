#pragma once

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/text_editing_intents.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::form_test_support {

inline ThemeData themeFor(bool dark) {
  return ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
}

/// `child` on the theme's surface, padded, under the editing and focus shortcuts.
inline engine::WidgetRef page(const ThemeData& theme, engine::WidgetRef child) {
  return engine::DefaultShortcutsAndActions(
      {.child = engine::DefaultTextEditingShortcuts(
           {.child = Theme({.data = theme,
                            .child = engine::ColoredBox(
                                {.color = CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                 .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                         .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                                                   .child = std::move(child)})})})})})});
}

/// Compares the last frame with `testdata/<name>_light.png` or `_dark.png`.
inline void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result =
      t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace tarvik::kit::form_test_support
