#pragma once

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::knowledge_documents_test {

inline engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// `child` in a kit app in the product's theme (the knowledge page's; it has no light
/// form) on its surface, at `textScale`.
inline engine::WidgetRef app(engine::WidgetRef child, double textScale = 1.0) {
  const kit::ThemeData& theme = views::TarvikTheme::dark();
  // Through the app's builder the scale reaches every route, dialogs included.
  return kit::KuvoApp({.home = engine::ColoredBox(
                           {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()), .child = child}),
                       .builder = [textScale](engine::BuildContext& context, engine::WidgetRef content) -> engine::WidgetRef {
                         auto media = engine::MediaQuery::of(context);
                         media.textScaleFactor = textScale;
                         return engine::MediaQuery({.data = media, .child = std::move(content)});
                       },
                       .theme = theme,
                       .darkTheme = theme,
                       .themeMode = CoreThemeMode::dark});
}

/// Compares the last frame with testdata/<name>_dark.png, or <name>_125_dark.png at a
/// text scale above 1.
inline void expectGolden(engine::WidgetTester& t, const std::string& name, double textScale) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (textScale > 1 ? "_125" : "") +
                                      "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace tarvik::knowledge_documents_test
