#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/types.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The colours the app root gives the toolkit's own (non-kit) views: the design-language
/// theme, seeded from the primary colour, and the iOS-style theme.
struct ToolkitThemeData {
  engine::Brightness brightness = engine::Brightness::light;
  engine::Color seedColor{};
  engine::Color primary{};
  engine::Color secondary{};
  engine::Color error{};
  engine::Color surface{};
  // The iOS-style views.
  engine::Color iosPrimaryColor{};
  engine::Color iosPrimaryContrastingColor{};
  engine::Color iosBarBackgroundColor{};
  engine::Color iosScaffoldBackgroundColor{};
  bool operator==(const ToolkitThemeData&) const = default;
};

/// Publishes the toolkit theme colours to the toolkit's views below.
class ToolkitTheme final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    ToolkitThemeData data{};
    engine::WidgetRef child{};
  };
  explicit ToolkitTheme(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return !(static_cast<const ToolkitTheme&>(old).props.data == props.data);
  }
  /// The nearest colours, or null without a scope.
  static const ToolkitThemeData* maybeOf(engine::BuildContext& context) {
    const auto* scope = context.dependOnInheritedWidgetOfExactType<ToolkitTheme>();
    return scope ? &scope->props.data : nullptr;
  }
  Props props;
};

}  // namespace tarvik::kit
