#pragma once

// Helpers of the display components' tests.

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit::display_test {

inline ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }
inline ThemeData darkTheme() { return ThemeData::fromCore(CoreThemePresets::dark()); }

inline engine::Color tokenColor(const ThemeData& theme, CoreColorToken token) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(token)));
}

/// What `resolve` returns when run in a build at the theme.
template <class R>
R resolveIn(const ThemeData& theme, const std::function<R(engine::BuildContext&)>& resolve, bool reducedMotion = false) {
  engine::WidgetTester t;
  std::optional<R> out;
  t.pumpWidget(engine::MediaQuery(
      {.data = {.disableAnimations = reducedMotion},
       .child = Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                                                 out = resolve(context);
                                                                 return engine::SizedBox({});
                                                               }})})}));
  return *out;
}

/// `child` under the light theme, left to right, at the top left of the window.
inline engine::WidgetRef themed(engine::WidgetRef child, const ThemeData& theme = lightTheme(),
                                engine::TextDirection direction = engine::TextDirection::ltr) {
  return Theme({.data = theme,
                .child = engine::Directionality(
                    {.textDirection = direction,
                     .child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)})})});
}

/// Every semantics node below the root, depth first.
inline std::vector<engine::SemanticsNode> semanticsNodes(engine::WidgetTester& t) {
  std::vector<engine::SemanticsNode> out;
  const engine::SemanticsNode root = t.binding().semanticsOwner().tree();
  for (const auto& child : root.children) child.visit([&](const engine::SemanticsNode& n) { out.push_back(n); });
  return out;
}

}  // namespace tarvik::kit::display_test
