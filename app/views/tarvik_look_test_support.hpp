#pragma once

#include "app/views/tarvik_theme.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::views::look_test {

/// The text scales every golden of the views' look is drawn at.
inline constexpr double kTextScales[] = {1.0, 1.3};

inline std::string scaleSuffix(double textScale) { return textScale == 1.0 ? "_x1" : "_x1.3"; }

/// `child` filling the window in the product theme on its surface colour, at `textScale`.
inline engine::WidgetRef lookRoot(engine::WidgetRef child, double textScale, engine::Size size) {
  const kit::ThemeData& theme = TarvikTheme::dark();
  return engine::MediaQuery(
      {.data = {.size = size, .textScaleFactor = textScale},
       .child = kit::Theme({.data = theme,
                            .child = engine::ColoredBox(
                                {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                 .child = std::move(child)})})});
}

/// The same with `child` at the top left, padded.
inline engine::WidgetRef lookPage(engine::WidgetRef child, double textScale, engine::Size size) {
  return lookRoot(engine::Align({.alignment = engine::Alignment::topLeft(),
                                 .child = engine::Padding({.padding = engine::EdgeInsets::all(16), .child = std::move(child)})}),
                  textScale, size);
}

/// Compares the last frame with testdata/<name>_dark<scale>.png.
inline void expectLookGolden(engine::WidgetTester& t, const std::string& name, double textScale) {
  const auto result =
      t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark" + scaleSuffix(textScale) + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace tarvik::views::look_test
