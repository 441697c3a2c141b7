#pragma once

#include "app/design/components/theme/theme_data.hpp"

#include "engine/overlays/inherited_theme.hpp"

namespace tarvik::kit {

/// Publishes a kit theme to a subtree. Dependants rebuild when the new data is not equal
/// to the old. The scope follows content shown elsewhere (overlays, other routes) through
/// the engine's theme capture.
class Theme final : public engine::InheritedTheme {
 public:
  struct Props {
    engine::Key key{};
    ThemeData data;
    engine::WidgetRef child{};
  };
  explicit Theme(Props p) : engine::InheritedTheme(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  engine::WidgetRef wrap(engine::BuildContext& context, engine::WidgetRef child) const override;

  /// The nearest theme, registering `context` as a dependant. A context without a theme
  /// above is a programming error: `StateError`.
  static const ThemeData& of(engine::BuildContext& context);
  /// The same, or null without a theme above.
  static const ThemeData* maybeOf(engine::BuildContext& context);

  Props props;
};

/// Short reads of the nearest theme from a build context.
struct ThemeContext {
  /// `Theme::of(context).colorScheme()`.
  static const ResolvedColorScheme& colorScheme(engine::BuildContext& context);
};

}  // namespace tarvik::kit
